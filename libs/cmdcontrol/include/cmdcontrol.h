// Command-port library: opens serial, UDP and TCP ports, hands every received chunk of bytes to
// a callback on a library thread, sends bytes, closes ports.
//
// Contract every caller relies on:
// - Handles start at 1, only grow and are never reused. A failed initComPort / initUdpPort
//   returns a negative value, a failed initTcpPort returns 0.
// - Each port has its own thread; its callback runs there, one call at a time, bytes in the
//   order received, in chunks of at most CMDCONTROL_MAX_CHUNK bytes. The third callback
//   argument is the port's handle.
// - send_cmd copies the bytes before it returns. send_cmd / close_port on -1, 0 or a closed
//   handle do nothing.
// - close_port returns only when the port's callback is not running and never runs again.
//   Callers do not call it from inside that port's callback; if one does, the call returns at
//   once, the callback is never called again after it returns, and the port's thread (which
//   keeps the port alive) ends by itself and frees the port.
// - Strings are 8-bit and NUL-terminated (UTF-8 serial names, Latin-1/ASCII IPv4 addresses).
#pragma once

#include <cstdint>

#define CMDCONTROL_MAX_CHUNK 1024

typedef void (*CmdRecvCallback)(const uint8_t* data, int len, int handle);

// Serial port: raw 8N1, no flow control, exclusive open. A bare name ("ttyUSB0") is looked up
// under /dev/, an absolute path is used as given. Rates 2400 .. 460800.
int initComPort(const char* portName, int baudRate, CmdRecvCallback callback);

// 1 when the serial port name (mapped as initComPort maps it) names a character device that
// exists now, 0 otherwise. Opens nothing.
int cmdcontrol_serial_port_exists(const char* portName);

// UDP socket bound to localIp:localPort (empty or null address: every address; port 0: any
// free port). With a remote address and a remote port, sends go to that remote; with an empty
// remote address or remote port 0 the port is receive-only and sends answer the last sender
// (dropped while nobody has sent yet).
int initUdpPort(const char* remoteIp, int remotePort, const char* localIp, int localPort,
                CmdRecvCallback callback);

// TCP client: connects within 3 s, TCP_NODELAY. A peer that closes ends the port's life:
// cmdcontrol_port_alive turns 0 and sends are dropped (the handle stays valid for close_port).
int initTcpPort(const char* ip, int port, CmdRecvCallback callback);

// Queues a copy of the bytes for sending. Returns len when queued, -1 otherwise.
int send_cmd(const uint8_t* data, int len, int handle);

// Closes the port and joins its thread. Returns 0 when the handle was open, -1 otherwise.
int close_port(int handle);

// 1 while the port is open and its peer/device has not failed or closed; 0 otherwise.
int cmdcontrol_port_alive(int handle);

// Local UDP or TCP port number of an open port (0 for serial ports and unknown handles).
int cmdcontrol_local_port(int handle);

// Number of port objects still in existence, open or closing (a port closed from inside its own
// callback lives until its thread has ended). For tests.
int cmdcontrol_port_objects();
