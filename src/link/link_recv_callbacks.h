// Receive callbacks given to the command-port library. Each runs on the library's thread for
// its port, reassembles frames in its own buffer (no lock: one thread, one call at a time) and
// posts every good frame to the main window as a QMyEvent with a heap copy:
//   Cmd_Recv_Callback  control link (serial, UDP or TCP): EVT_POD_TELEMETRY (60-byte record,
//                      len 0) and EVT_PAYLOAD_FRAME (identifier + body, len = LEN >= 2);
//   OnInsSerialData    navigation serial port: EVT_INS_RECORD (53-byte InsRecord, len 0);
//   OnInsUdpData       navigation UDP input: EVT_CARRIER_NAV_RECORD (30-byte record, len 0).
// With no main window nothing is posted and the block is freed. The third argument is unused.
#pragma once

#include <cstdint>

void Cmd_Recv_Callback(const uint8_t* data, int len, int third);
void OnInsSerialData(const uint8_t* data, int len, int third);
void OnInsUdpData(const uint8_t* data, int len, int third);

// Sends the frame code's refusals (for example an oversize variable frame) to the Qt message
// logger instead of stderr.
void InstallLinkQtLog();
