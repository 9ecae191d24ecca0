#!/usr/bin/env python3
"""Payload simulator: plays the gimbal payload's side of the control link on 127.0.0.1, and the
carrier's navigation sources.

Modes (one program, sub-commands):
  payload  the payload on a UDP socket, a TCP server or a pseudo-terminal pair. It parses and
           records every outbound fixed (44-byte) and variable command frame, sends fixed
           telemetry frames at a chosen rate with scripted fields (angles follow the servo-speed
           commands it receives), sends variable reply frames, and injects faults.
  ins      an inertial navigation unit on its own pseudo-terminal: 58-byte serial frames.
  navudp   a navigation source sending 44-byte navigation UDP frames to a host:port.

Every mode prints JSON lines on stdout: first {"event": "ready", ...} with the port or the
pseudo-terminal path to open, then (payload, with --print) one line per received frame.
--log FILE writes the received frames as JSON lines with timestamps as well.

While running, the payload mode reads JSON commands on stdin, one per line (see COMMANDS below),
which is how tests script exact byte streams; people can type them too.
"""
import argparse
import ctypes
import hashlib
import json
import math
import os
import random
import select
import socket
import struct
import sys
import threading
import time
import tty

COMMANDS = """
stdin commands of the payload mode (JSON, one per line):
  {"cmd": "telemetry", "count": 3, "fields": {"servo_mode": 7}, "fault": "badcheck"}
      send count telemetry frames now (fields override the scripted state once)
  {"cmd": "reply", "id": 16, "body": "0102ff"}        send one variable reply frame
  {"cmd": "stream", "items": [...], "chunks": "whole|split|bytes|random|oversize",
   "seed": 1, "gap_ms": 2}
      build one byte stream from items and send it cut into chunks; items are
      {"telemetry": {fields}}, {"reply": {"id": n, "body": hex}}, {"noise": n} (random bytes
      without a frame header), {"raw": hex}; a telemetry or reply item may carry
      "fault": "badcheck" | "badend" | "truncate". Answers {"event": "sent", "bytes": n,
      "chunks": k, "valid": ["T<cmd_feedback>" | "R<id>", ...]}, the frames a sound
      receiver must deliver.
  {"cmd": "set", "fields": {...}}    change the scripted telemetry fields
  {"cmd": "rate", "hz": 25}          change the telemetry rate (0 stops it); answers
                                     {"event": "rate", "hz": 25, "sent": n}, n the periodic
                                     telemetry frames sent so far (none is sent after it at 0)
  {"cmd": "close"}                   TCP: close the connection to the station (peer close)
  {"cmd": "hold_connects", "on": true}
      TCP: leave the station's connection requests unanswered (its connect stays pending
      until its time-out), or answer them again ("on": false); answers {"event":
      "hold_connects", "on": ...}
  {"cmd": "upgrade_fault", "fault": "badblock", "at": 2}
      fault of the firmware upgrade (see --upgrade-fault), "fault": null clears it
  {"cmd": "reboot", "seconds": 4}
      the payload restarts: for that long it sends nothing and takes no frame, then its
      telemetry comes back at the rate it had, with a firmware upgrade in progress forgotten;
      answers {"event": "reboot", "seconds": 4} at once and {"event": "booted"} when back
  {"cmd": "station", "to": "127.0.0.1:9000"}
      UDP: send to this station address from now on (until a station's frame names another)
  {"cmd": "config"}                  print the configuration state ({"event": "config", ...})
  {"cmd": "quit"}
Configuration: the payload answers CMD_QUERY (56) with device information (16), firmware
versions (17), the SBUS channel map or the OSD state (18); keeps what CMD_SBUS_CHANNELS (17),
CMD_SAVE_RESTORE (54), CMD_OSD (55, variable frames), CMD_FILE_NAMING (25),
CMD_OSD_TEXT (26) and CMD_ENCODER (98) set; answers CMD_PASS_THROUGH (19) with the same
module, number and bytes (19). CMD_SYSTEM (57) [5] or [6] enters firmware-upgrade mode.
Firmware upgrade (CMD_FW_UPGRADE 0x3000 in, status 0x3001 out): file name -> state 2 (1 when it does not end in
--fw-suffix), totals -> 4, 7, 8 (3 when they disagree), each block -> 6 with the next block
number, the last -> 6 (count), 9, 11 (10 when a block went missing); steps out of order -> 12.
Prints {"event": "upgrade", "state": n} per status sent and {"event": "firmware", "size": n,
"sha256": hex} when the file is complete; --fw-out FILE stores it. --upgrade-fault: badblock
(asks for a block beyond the count), short (a 1-byte status), shortblock (state 6 without its
block number), abort (state 13), unknown (state 20), each at block --upgrade-fault-at.
Faults for the periodic telemetry (--fault, repeatable): split, multi, noise, badcheck, badend,
truncate, oversize, close (TCP: close after --close-after frames).
"""

FIELDS = [  # name, struct format, offset in the 60-byte record
    ("payload_type", "B", 0), ("health", "B", 1), ("activity", "H", 2), ("image_flags", "H", 4),
    ("servo_mode", "B", 6), ("frame_azimuth", "h", 7), ("frame_pitch", "h", 9),
    ("frame_roll", "h", 11), ("version", "B", 13), ("ir_fov", "H", 14), ("tf_free", "B", 16),
    ("vis_fov", "H", 17), ("tf_capacity", "H", 19), ("ir_focal", "H", 21),
    ("vis_focal", "H", 23), ("laser_range", "H", 25), ("target_lon", "f", 27),
    ("target_lat", "f", 31), ("target_alt", "h", 35), ("driver_temp", "h", 37),
    ("att_azimuth", "h", 39), ("att_pitch", "h", 41), ("att_roll", "h", 43),
    ("image_mode", "B", 45), ("cmd_feedback", "B", 46), ("att_indication", "B", 47),
    ("track_x", "h", 48), ("track_y", "h", 50), ("target_width", "H", 52),
    ("target_height", "H", 54), ("target_type", "B", 56), ("track_state", "B", 57),
    ("max_temp", "h", 58),
]
DEFAULT_FIELDS = {"payload_type": 3, "health": 0xFF, "version": 0x12, "ir_fov": 120,
                  "vis_fov": 600, "target_lon": 114.4231691, "target_lat": 30.4538046,
                  "target_alt": 35, "driver_temp": 321, "max_temp": 456}


def xor(data):
    x = 0
    for b in data:
        x ^= b
    return x


def clamp_int(value, fmt):
    lo, hi = {"b": (-128, 127), "B": (0, 255), "h": (-32768, 32767), "H": (0, 65535)}[fmt]
    return max(lo, min(hi, int(value)))


def pack_record(fields, int_position=False):
    """60-byte telemetry record; position as float32 degrees (fixed frame) or int32 1e-7."""
    rec = bytearray(60)
    for name, fmt, off in FIELDS:
        v = fields.get(name, 0)
        if fmt == "f":
            if int_position:
                struct.pack_into("<i", rec, off, int(v * 1e7))
            else:
                struct.pack_into("<f", rec, off, float(v))
        else:
            struct.pack_into("<" + fmt, rec, off, clamp_int(v, fmt))
    return bytes(rec)


def telemetry_frame(fields, fault=None):
    body = pack_record(fields)
    frame = bytearray(b"\xFC\x2C" + body + bytes([xor(body), 0xF0]))
    if fault == "badcheck":
        frame[62] ^= 0x5A
    elif fault == "badend":
        frame[63] = 0x00
    elif fault == "truncate":
        frame = frame[:40]
    return bytes(frame)


def reply_frame(ident, body, fault=None):
    block = struct.pack("<H", ident) + body
    frame = bytearray(b"\xFC\x2C\x55" + bytes([len(block)]) + block)
    frame.append(xor(frame[3:]))
    if fault == "badcheck":
        frame[-1] ^= 0x5A
    elif fault == "truncate":
        frame = frame[:len(frame) // 2]
    return bytes(frame)


def noise(rng, n):
    out = bytearray()
    while len(out) < n:
        b = rng.randrange(256)
        if b in (0xFC, 0xFB, 0xAA):  # never start a frame by accident
            continue
        out.append(b)
    return bytes(out)


def nav_record_dict(rec, float_position):
    v = struct.unpack_from("<hhh7B", rec, 0)
    if float_position:
        lon, lat = struct.unpack_from("<ff", rec, 13)
    else:
        lon, lat = [x / 1e7 for x in struct.unpack_from("<ii", rec, 13)]
    sats, alt, north, east, ground = struct.unpack_from("<Bhhhh", rec, 21)
    return {"pitch": v[0], "roll": v[1], "heading": v[2],
            "time": "20%02d-%02d-%02d %02d:%02d:%02d.%02d" % tuple(v[3:10]),
            "lon": round(lon, 7), "lat": round(lat, 7), "satellites": sats, "altitude": alt,
            "north": north, "east": east, "ground": ground}


class CommandParser:
    """Cuts the station's outbound byte stream into fixed and variable command frames."""

    def __init__(self, on_frame):
        self.buf = bytearray()
        self.on_frame = on_frame

    def feed(self, data):
        self.buf += data
        b = self.buf
        p = 0
        while len(b) - p >= 3:
            if b[p] != 0xFB or b[p + 1] != 0x2C:
                p += 1
                continue
            if b[p + 2] == 0xAA:
                if len(b) - p < 4:
                    break
            n = b[p + 3] + 5 if b[p + 2] == 0xAA else 44
            if len(b) - p < n:
                break
            f = bytes(b[p:p + n])
            if f[2] == 0xAA:
                ok = f[-1] == xor(f[3:-1])
            else:
                ok = f[42] == xor(f[2:42]) and f[43] == 0xF0
            if not ok:
                p += 1
                continue
            self.on_frame(self.describe(f))
            p += n
        del b[:p]

    @staticmethod
    def describe(f):
        if f[2] == 0xAA:
            code = struct.unpack_from("<H", f, 4)[0]
            data = f[6:-1]
            d = {"kind": "var", "code": code, "len": len(data), "data": data.hex()}
            if code == 0x402 and len(data) == 30:
                d["nav"] = nav_record_dict(data, float_position=False)
            if len(data) == 4:
                d["a"], d["b"] = struct.unpack_from("<hh", data, 0)
            return d
        a, b = struct.unpack_from("<hh", f, 38)
        d = {"kind": "fixed", "code": f[2], "params": list(f[3:7]), "sub": f[37], "a": a, "b": b,
             "raw": f.hex()}
        if f[2] not in (0x20, 0x1B, 0x1C):
            d["nav"] = nav_record_dict(f[7:37], float_position=True)
        return d


# ---------------------------------------------------------------------------------------------
# Transports: send(bytes) to the station; received bytes go to on_data.

class UdpLink:
    def __init__(self, port, station):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.peer = station
        self.learn = station is None  # no station given: answer the last sender
        # With port 0 the kernel-chosen port, held while the simulator runs, is told.
        self.ready = {"transport": "udp", "port": self.sock.getsockname()[1]}

    def run(self, on_data, stop):
        while not stop.is_set():
            r, _, _ = select.select([self.sock], [], [], 0.1)
            if r:
                data, addr = self.sock.recvfrom(65536)
                if self.learn:
                    self.peer = addr
                on_data(data)

    def send(self, data):
        if self.peer:
            try:
                self.sock.sendto(data, self.peer)
            except OSError:
                pass

    def close_peer(self):
        pass


# A socket filter that takes no packet ("ret #0"): on a listening socket the kernel drops every
# connection request before answering it, so a station's connect stays pending and is retried
# until the filter is removed or the station's own time-out ends it.
SO_ATTACH_FILTER, SO_DETACH_FILTER = 26, 27
DROP_ALL_FILTER = (ctypes.c_uint8 * 8).from_buffer_copy(struct.pack("<HBBI", 0x06, 0, 0, 0))


class TcpLink:
    def __init__(self, port, hold_connects=False):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.hold_connects(hold_connects)
        self.server.listen(4)
        self.client = None
        self.lock = threading.Lock()
        # With port 0 the kernel-chosen port, held while the simulator runs, is told.
        self.ready = {"transport": "tcp", "port": self.server.getsockname()[1]}

    def hold_connects(self, on):
        """Connection requests left unanswered (on) or taken again (off)."""
        if on:
            prog = struct.pack("HxxxxxxQ", 1, ctypes.addressof(DROP_ALL_FILTER))
            self.server.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER, prog)
        else:
            try:
                self.server.setsockopt(socket.SOL_SOCKET, SO_DETACH_FILTER, 0)
            except OSError:
                pass  # no filter attached

    def run(self, on_data, stop):
        while not stop.is_set():
            socks = [self.server] + ([self.client] if self.client else [])
            r, _, _ = select.select(socks, [], [], 0.1)
            if self.server in r:
                c, _ = self.server.accept()
                c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                with self.lock:
                    if self.client:
                        self.client.close()
                    self.client = c
                emit({"event": "connected"})
            elif self.client and self.client in r:
                try:
                    data = self.client.recv(65536)
                except OSError:
                    data = b""
                if data:
                    on_data(data)
                else:
                    self.close_peer()
                    emit({"event": "disconnected"})

    def send(self, data):
        with self.lock:
            if self.client:
                try:
                    self.client.sendall(data)
                except OSError:
                    pass

    def close_peer(self):
        with self.lock:
            if self.client:
                try:
                    self.client.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.client.close()
                self.client = None


class PtyLink:
    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        tty.setraw(self.master)
        self.path = os.ttyname(self.slave)
        self.ready = {"transport": "pty", "path": self.path}

    def run(self, on_data, stop):
        while not stop.is_set():
            r, _, _ = select.select([self.master], [], [], 0.1)
            if r:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    time.sleep(0.05)
                    continue
                if data:
                    on_data(data)

    def send(self, data):
        view = memoryview(data)
        while view:
            try:
                n = os.write(self.master, view)
            except BlockingIOError:
                time.sleep(0.001)
                continue
            except OSError:
                return
            view = view[n:]

    def close_peer(self):
        pass


# ---------------------------------------------------------------------------------------------

out_lock = threading.Lock()
log_file = None
print_frames = False


def emit(obj, frame=False):
    line = json.dumps(obj, separators=(",", ":"))
    with out_lock:
        if frame and log_file:
            log_file.write(line + "\n")
            log_file.flush()
        if not frame or print_frames:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()


class Payload:
    # Variable command codes the payload answers (filled below the class):
    # code -> function(self, frame dict) returning a list of reply frames (bytes).
    REPLY_HANDLERS = {}

    def __init__(self, link, args):
        self.link = link
        self.args = args
        self.fields = dict(DEFAULT_FIELDS)
        self.fields.update(servo_mode=args.servo_mode, image_mode=args.image_mode,
                           target_lon=args.lon, target_lat=args.lat)
        if args.recording:
            self.fields["activity"] = 1 << 4
        self.speed = (0, 0)  # yaw, pitch speed commanded (0.01 degree/s per unit)
        self.az = 0.0
        self.el = 0.0
        self.rate = args.rate
        self.faults = set(args.fault or [])
        self.sent = 0
        self.rng = random.Random(args.seed)
        self.stop = threading.Event()
        self.send_lock = threading.RLock()
        self.config = PayloadConfig()
        self.upgrade = FirmwareUpgrade(args)
        self.down_until = 0.0  # restarting until then (monotonic): deaf and mute

    def down(self):
        return time.monotonic() < self.down_until

    def reboot(self, seconds):
        with self.send_lock:
            self.down_until = time.monotonic() + seconds
            self.upgrade.reset()
        emit({"event": "reboot", "seconds": seconds})

        def back():
            time.sleep(seconds)
            emit({"event": "booted"})
        threading.Thread(target=back, daemon=True).start()

    # -- inbound --
    def on_frame(self, d):
        # Under the send lock: a restart (which takes it too) never lands half-way through
        # the handling of a frame.
        with self.send_lock:
            if self.down():
                return
            d["t"] = round(time.time(), 6)
            if d["kind"] == "fixed" and d["sub"] == 0x70:
                self.speed = (d["a"], d["b"])
            elif d["kind"] == "var" and d["code"] == 0x70 and d["len"] == 4:
                self.speed = (d["a"], d["b"])
            emit(dict(event="frame", **d), frame=True)
            handler = self.REPLY_HANDLERS.get(d.get("code")) if d["kind"] == "var" else None
            if handler:
                for f in handler(self, d):
                    self.send(f)

    # -- outbound --
    def send(self, data):
        with self.send_lock:
            self.link.send(data)

    def current_fields(self, seq):
        f = dict(self.fields)
        f["frame_azimuth"] = int(self.az * 100)
        f["frame_pitch"] = int(self.el * 100)
        f["att_azimuth"] = f["frame_azimuth"]
        f["att_pitch"] = f["frame_pitch"]
        f.setdefault("cmd_feedback", seq & 0xFF)
        return f

    def periodic(self):
        self.last = time.monotonic()
        self.pending = b""
        due = time.monotonic()
        while not self.stop.is_set():
            if self.rate <= 0:
                time.sleep(0.05)
                self.last = due = time.monotonic()
                continue
            # Paced on deadlines, so the rate holds whatever a frame takes to build and send
            # (a late sender catches up by at most one period, never with a burst).
            due = max(due + 1.0 / self.rate, time.monotonic() - 1.0 / self.rate)
            time.sleep(max(0.0, due - time.monotonic()))
            # Counting and sending hold the send lock, so that a rate change (which reports
            # the count under the same lock) never races a frame half-way.
            with self.send_lock:
                if self.rate <= 0 or self.down():
                    continue
                self.periodic_frame()

    def periodic_frame(self):
        now = time.monotonic()
        dt, self.last = now - self.last, now
        self.az = (self.az + self.speed[0] * 0.01 * dt + 180.0) % 360.0 - 180.0
        self.el = max(-90.0, min(90.0, self.el + self.speed[1] * 0.01 * dt))
        self.sent += 1
        fault = None
        for f in ("badcheck", "badend", "truncate"):
            if f in self.faults and self.sent % 5 == 0:
                fault = f
        frame = telemetry_frame(self.current_fields(self.sent), fault)
        if "noise" in self.faults:
            frame = noise(self.rng, self.rng.randrange(1, 20)) + frame
        if "multi" in self.faults or "oversize" in self.faults:
            self.pending += frame
            limit = 1500 if "oversize" in self.faults else 3 * 64
            if len(self.pending) >= limit:
                self.send(self.pending)
                self.pending = b""
        elif "split" in self.faults:
            cut = self.rng.randrange(1, len(frame))
            self.send(frame[:cut])
            time.sleep(0.002)
            self.send(frame[cut:])
        else:
            self.send(frame)
        if "close" in self.faults and self.sent == self.args.close_after:
            self.link.close_peer()

    def stream(self, cmd):
        rng = random.Random(cmd.get("seed", 1))
        data = bytearray()
        valid = []
        for item in cmd["items"]:
            fault = item.get("fault")
            if "telemetry" in item:
                fields = dict(self.fields)
                fields.update(item["telemetry"])
                data += telemetry_frame(fields, fault)
                if not fault:
                    valid.append("T%d" % fields.get("cmd_feedback", 0))
            elif "reply" in item:
                r = item["reply"]
                data += reply_frame(r["id"], bytes.fromhex(r.get("body", "")), fault)
                if not fault:
                    valid.append("R%d" % r["id"])
            elif "noise" in item:
                data += noise(rng, item["noise"])
            elif "raw" in item:
                data += bytes.fromhex(item["raw"])
        chunks = self.cut(bytes(data), cmd.get("chunks", "whole"), rng)
        for c in chunks:
            self.send(c)
            if cmd.get("gap_ms"):
                time.sleep(cmd["gap_ms"] / 1000.0)
        emit({"event": "sent", "bytes": len(data), "chunks": len(chunks), "valid": valid})

    @staticmethod
    def cut(data, how, rng):
        if how == "whole":
            return [data]
        if how == "bytes":
            return [data[i:i + 1] for i in range(len(data))]
        if how == "oversize":
            return [data[i:i + 1500] for i in range(0, len(data), 1500)]
        out, i = [], 0
        while i < len(data):
            n = rng.randrange(1, 100) if how == "random" else rng.randrange(1, 40)
            out.append(data[i:i + n])
            i += n
        return out

    def control(self):
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                cmd = json.loads(line)
                name = cmd.get("cmd")
                if name == "telemetry":
                    for i in range(cmd.get("count", 1)):
                        fields = self.current_fields(i)
                        fields.update(cmd.get("fields", {}))
                        self.send(telemetry_frame(fields, cmd.get("fault")))
                    emit({"event": "sent", "count": cmd.get("count", 1)})
                elif name == "reply":
                    self.send(reply_frame(cmd["id"], bytes.fromhex(cmd.get("body", ""))))
                    emit({"event": "sent", "count": 1})
                elif name == "stream":
                    self.stream(cmd)
                elif name == "set":
                    self.fields.update(cmd.get("fields", {}))
                elif name == "rate":
                    with self.send_lock:
                        self.rate = float(cmd.get("hz", 0))
                        sent = self.sent
                    emit({"event": "rate", "hz": self.rate, "sent": sent})
                elif name == "upgrade_fault":
                    self.upgrade.fault = cmd.get("fault")
                    self.upgrade.fault_at = int(cmd.get("at", 0))
                elif name == "station":
                    if not isinstance(self.link, UdpLink):
                        raise ValueError("station: UDP only")
                    host, port = cmd["to"].rsplit(":", 1)
                    self.link.peer = (host, int(port))
                    emit({"event": "station", "to": cmd["to"]})
                elif name == "reboot":
                    self.reboot(float(cmd.get("seconds", 3)))
                elif name == "config":
                    emit(dict(event="config", **self.config.state()))
                elif name == "close":
                    self.link.close_peer()
                    emit({"event": "closed"})
                elif name == "hold_connects":
                    if not isinstance(self.link, TcpLink):
                        raise ValueError("hold_connects: TCP only")
                    self.link.hold_connects(bool(cmd.get("on", True)))
                    emit({"event": "hold_connects", "on": bool(cmd.get("on", True))})
                elif name == "quit":
                    break
                else:
                    emit({"event": "error", "message": "unknown command"})
            except (ValueError, KeyError, TypeError) as e:
                emit({"event": "error", "message": str(e)})
        self.stop.set()


# ---------------------------------------------------------------------------------------------
# Configuration and firmware upgrade (variable frames only).

CMD_SBUS_CHANNELS, CMD_PASS_THROUGH, CMD_FILE_NAMING, CMD_OSD_TEXT = 17, 19, 25, 26
CMD_SAVE_RESTORE, CMD_OSD, CMD_QUERY, CMD_SYSTEM, CMD_ENCODER = 54, 55, 56, 57, 98
CMD_FW_UPGRADE, FW_STATUS = 0x3000, 0x3001
REPLY_DEVICE_INFO, REPLY_FIRMWARE_VERSION, REPLY_CONFIG_STATE, REPLY_PASS_THROUGH = 16, 17, 18, 19
DEFAULT_SBUS = [0, 2, 1, 3, 5, 4, 6, 9, 7, 8]


class PayloadConfig:
    def __init__(self):
        self.device = {1: "VT-30EO", 2: "SN2026-0042", 3: "192.168.2.119"}
        self.versions = {1: "TRK 2.4.1", 2: "FPGA 1.9", 3: "COM 3.0.2", 4: "SRV 1.7", 5: "MTR 1.1"}
        self.sbus = list(DEFAULT_SBUS)
        self.sbus_saved = list(DEFAULT_SBUS)
        self.osd_mask = 0x000008  # everything shown, miss distance on
        self.osd_color_language = 1
        self.folder = [1, ""]
        self.custom_text = {"x": 0, "y": 0, "hidden": 0, "text": ""}
        self.encoder = {"type": 0, "rate": 4000}
        self.tracker = {"restarts": 0, "factory": 0}

    def state(self):
        return {"sbus": self.sbus, "sbus_saved": self.sbus_saved, "osd_mask": self.osd_mask,
                "osd_color_language": self.osd_color_language, "folder": self.folder,
                "custom_text": self.custom_text, "encoder": self.encoder, "tracker": self.tracker}


def on_query(payload, d):
    data = bytes.fromhex(d["data"])
    c = payload.config
    if len(data) < 1:
        return []
    what = data[0]
    if what == 0:
        return [reply_frame(REPLY_FIRMWARE_VERSION, bytes([i]) + t.encode("latin-1"))
                for i, t in sorted(c.versions.items())]
    if what == 1:
        return [reply_frame(REPLY_DEVICE_INFO, bytes([i]) + t.encode("latin-1"))
                for i, t in sorted(c.device.items())]
    if what == 2:
        return [reply_frame(REPLY_CONFIG_STATE, bytes([2] + c.sbus))]
    if what == 3:
        return [reply_frame(REPLY_CONFIG_STATE, struct.pack("<BBI", 1, 3, c.osd_mask)),
                reply_frame(REPLY_CONFIG_STATE, struct.pack("<BBH", 1, 4, c.osd_color_language))]
    return []


def on_sbus(payload, d):
    data = bytes.fromhex(d["data"])
    if len(data) == 11 and data[0] == 2:
        payload.config.sbus = list(data[1:])
    return []


def on_save_restore(payload, d):
    data = bytes.fromhex(d["data"])
    c = payload.config
    if data[:2] == b"\x00\x06":
        c.sbus_saved = list(c.sbus)
    elif data[:2] == b"\x01\x06":
        c.sbus = list(DEFAULT_SBUS)
        c.sbus_saved = list(DEFAULT_SBUS)
    elif data[:2] == b"\x01\x00":
        c.tracker["factory"] += 1
    return []


def on_osd(payload, d):
    data = bytes.fromhex(d["data"])
    if len(data) == 4 and data[0] == 3:
        payload.config.osd_mask = (data[1] | data[2] << 8 | data[3] << 16) & ~(1 << 8)
    elif len(data) == 4 and data[0] == 4:
        payload.config.osd_color_language = data[1]
    return []


def on_file_naming(payload, d):
    data = bytes.fromhex(d["data"])
    if data:
        payload.config.folder = [data[0], data[1:].decode("utf-8", "replace")]
    return []


def on_osd_text(payload, d):
    data = bytes.fromhex(d["data"])
    if len(data) >= 5:
        x, y, hidden = struct.unpack_from("<HHB", data, 0)
        payload.config.custom_text = {"x": x, "y": y, "hidden": hidden,
                                      "text": data[5:].decode("utf-8", "replace")}
    return []


def on_encoder(payload, d):
    data = bytes.fromhex(d["data"])
    if len(data) >= 2 and data[0] == 0:
        payload.config.encoder["type"] = data[1]
    elif len(data) >= 3 and data[0] == 1:
        payload.config.encoder["rate"] = data[1] | data[2] << 8
    return []


def on_pass_through(payload, d):
    data = bytes.fromhex(d["data"])
    if len(data) < 2:
        return []
    return [reply_frame(REPLY_PASS_THROUGH, data)]


def on_system(payload, d):
    data = bytes.fromhex(d["data"])
    if data[:1] in (b"\x05", b"\x06"):
        return payload.upgrade.enter(data[0] - 5)
    if data[:1] == b"\x09":
        payload.config.tracker["restarts"] += 1
    return []


def on_firmware(payload, d):
    return payload.upgrade.on_request(bytes.fromhex(d["data"]))


class FirmwareUpgrade:
    """The payload's side of the firmware upgrade: it asks for every block in turn."""

    def __init__(self, args):
        self.suffix = args.fw_suffix
        self.out = args.fw_out
        self.fault = args.upgrade_fault
        self.fault_at = args.upgrade_fault_at
        self.reset()

    def reset(self):
        self.step = 0          # 0 idle, 1 name accepted, 2 totals accepted
        self.count = 0
        self.size = 0
        self.next = 0
        self.data = bytearray()
        self.lost = False

    def status(self, state, block=None):
        body = bytes([0, state]) + (struct.pack("<H", block) if block is not None else b"")
        emit({"event": "upgrade", "state": state, "block": block})
        return reply_frame(FW_STATUS, body)

    def enter(self, module):
        self.reset()
        emit({"event": "upgrade_mode", "module": module})
        return [self.status(0)]

    def faulty(self):
        """A fault frame instead of the next request, when one is set for this block."""
        f = self.fault
        if not f or self.next != self.fault_at:
            return None
        self.fault = None
        if f == "badblock":
            return [self.status(6, self.count + 5)]
        if f == "short":
            emit({"event": "upgrade", "state": None, "block": None})
            return [reply_frame(FW_STATUS, b"\x00")]
        if f == "shortblock":
            emit({"event": "upgrade", "state": 6, "block": None})
            return [reply_frame(FW_STATUS, b"\x00\x06\x01")]
        if f == "abort":
            self.reset()
            return [self.status(13)]
        if f == "unknown":
            return [self.status(20)]
        return None

    def on_request(self, data):
        if len(data) < 2:
            return [self.status(12)]
        kind = data[1]
        if kind == 1:
            self.reset()
            name = data[2:].decode("latin-1")
            emit({"event": "upgrade_name", "name": name})
            if not name.endswith(self.suffix):
                return [self.status(1)]
            self.step = 1
            return [self.status(2)]
        if kind == 2:
            if self.step != 1 or len(data) != 8:
                return [self.status(12)]
            self.count, self.size = struct.unpack_from("<HI", data, 2)
            if self.count != (self.size + 127) // 128:
                return [self.status(3)]
            self.step = 2
            self.next = 0
            out = [self.status(4), self.status(7)]
            bad = self.faulty()
            return out + (bad if bad else [self.status(8)])
        if kind == 3:
            if self.step != 2 or len(data) < 4:
                return [self.status(12)]
            block = struct.unpack_from("<H", data, 2)[0]
            chunk = data[4:]
            want = min(128, self.size - block * 128) if block < self.count else -1
            if block != self.next or len(chunk) != want:
                self.lost = True
                return [self.status(5), self.status(6, self.next)]
            self.data += chunk
            self.next += 1
            bad = self.faulty()
            if bad:
                return bad
            out = [self.status(6, self.next)]
            if self.next == self.count:
                out += self.finish()
            return out
        return [self.status(12)]

    def finish(self):
        digest = hashlib.sha256(self.data).hexdigest()
        emit({"event": "firmware", "size": len(self.data), "sha256": digest})
        if self.out:
            with open(self.out, "wb") as f:
                f.write(self.data)
        ok = len(self.data) == self.size and not self.lost
        self.step = 0
        return [self.status(9), self.status(11 if ok else 10)]


Payload.REPLY_HANDLERS.update({
    CMD_QUERY: on_query, CMD_SBUS_CHANNELS: on_sbus, CMD_SAVE_RESTORE: on_save_restore,
    CMD_OSD: on_osd, CMD_FILE_NAMING: on_file_naming, CMD_OSD_TEXT: on_osd_text,
    CMD_ENCODER: on_encoder, CMD_PASS_THROUGH: on_pass_through, CMD_SYSTEM: on_system,
    CMD_FW_UPGRADE: on_firmware,
})


def run_payload(args):
    if args.transport == "udp":
        station = None
        if args.station:
            host, port = args.station.rsplit(":", 1)
            station = (host, int(port))
        link = UdpLink(args.port, station)
    elif args.transport == "tcp":
        link = TcpLink(args.port, args.hold_connects)
    else:
        link = PtyLink()
    payload = Payload(link, args)
    parser = CommandParser(payload.on_frame)
    emit(dict(event="ready", **link.ready))
    threading.Thread(target=link.run, args=(parser.feed, payload.stop), daemon=True).start()
    threading.Thread(target=payload.periodic, daemon=True).start()
    if args.no_stdin:
        try:
            while True:
                time.sleep(1)
        except KeyboardInterrupt:
            pass
    else:
        payload.control()


# ---------------------------------------------------------------------------------------------

def ins_frame(week, tow_us, a, frame_id):
    rec = bytearray(53)
    struct.pack_into("<HQfffiiifff", rec, 0, week, tow_us, a.heading, a.pitch, a.roll,
                     int(a.lat * 1e7), int(a.lon * 1e7), int(a.alt * 1000),
                     a.east, a.north, a.ground)
    rec[50] = a.sats1
    rec[51] = a.sats2
    f = bytearray(b"\xAA\x55" + bytes([frame_id & 0xFF, 58]) + rec)
    f.append(sum(f) & 0xFF)
    return bytes(f)


def run_ins(args):
    link = PtyLink()
    emit(dict(event="ready", **link.ready))
    rng = random.Random(args.seed)
    tow = args.tow_us
    n = 0
    due = time.monotonic()
    dt = 1.0 / args.rate
    while args.count == 0 or n < args.count:
        f = ins_frame(args.week, tow, args, n)
        if args.fly:
            # On to the next position at the north/east speed, turning at --turn degrees a second.
            args.lat += args.north * dt / 111320.0
            args.lon += args.east * dt / (111320.0 * max(0.01, math.cos(math.radians(args.lat))))
            args.heading = (args.heading + args.turn * dt) % 360.0
            speed = math.hypot(args.north, args.east)
            args.north = speed * math.cos(math.radians(args.heading))
            args.east = speed * math.sin(math.radians(args.heading))
        if args.noise:
            f = noise(rng, rng.randrange(1, 10)) + f
        link.send(f)
        n += 1
        tow += int(1e6 / args.rate)
        due = max(due + 1.0 / args.rate, time.monotonic() - 1.0 / args.rate)  # paced on deadlines
        time.sleep(max(0.0, due - time.monotonic()))
    time.sleep(0.5)


def run_navudp(args):
    host, port = args.to.rsplit(":", 1)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    emit({"event": "ready", "transport": "navudp", "to": args.to})
    n = 0
    fixed = time.strptime(args.clock, "%Y-%m-%d %H:%M:%S") if args.clock else None
    while args.count == 0 or n < args.count:
        t = fixed or time.gmtime()
        rec = struct.pack("<hhh7BiiBhhhh", int(args.pitch * 100), int(args.roll * 100),
                          int(args.heading * 100), t.tm_year % 100, t.tm_mon, t.tm_mday,
                          t.tm_hour, t.tm_min, t.tm_sec, 0, int(args.lon * 1e7),
                          int(args.lat * 1e7), args.sats, int(args.alt), int(args.north * 10),
                          int(args.east * 10), int(args.ground * 10))
        f = bytearray(b"\xFB\x2C" + bytes(5) + rec + bytes(5))
        f += bytes([xor(f[2:42]), 0xF0])
        sock.sendto(bytes(f), (host, int(port)))
        n += 1
        time.sleep(1.0 / args.rate)


def main():
    ap = argparse.ArgumentParser(description=__doc__ + COMMANDS,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="mode", required=True)

    p = sub.add_parser("payload", help="the payload on UDP, TCP or a pseudo-terminal")
    p.add_argument("--transport", choices=["udp", "tcp", "pty"], default="udp")
    p.add_argument("--port", type=int, default=0, help="local UDP port / TCP listen port (0: any)")
    p.add_argument("--station", help="UDP: station HOST:PORT to send to (default: last sender)")
    p.add_argument("--rate", type=float, default=0.0, help="telemetry frames per second (0: none)")
    p.add_argument("--servo-mode", type=int, default=0)
    p.add_argument("--image-mode", type=int, default=0)
    p.add_argument("--recording", action="store_true", help="set the recording bit")
    p.add_argument("--lon", type=float, default=114.4231691, help="target longitude, degrees")
    p.add_argument("--lat", type=float, default=30.4538046, help="target latitude, degrees")
    p.add_argument("--fault", action="append",
                   choices=["split", "multi", "noise", "badcheck", "badend", "truncate",
                            "oversize", "close"])
    p.add_argument("--close-after", type=int, default=50)
    p.add_argument("--hold-connects", action="store_true",
                   help="TCP: leave connection requests unanswered until hold_connects off")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--log", help="JSON-lines file of every received frame")
    p.add_argument("--print", action="store_true", help="print received frames live")
    p.add_argument("--no-stdin", action="store_true", help="ignore stdin (run until Ctrl-C)")
    p.add_argument("--fw-suffix", default=".bin", help="firmware file names must end so")
    p.add_argument("--fw-out", help="store the received firmware file here")
    p.add_argument("--upgrade-fault", choices=["badblock", "short", "shortblock", "abort", "unknown"])
    p.add_argument("--upgrade-fault-at", type=int, default=0, help="block number of the fault")

    i = sub.add_parser("ins", help="inertial navigation unit on a pseudo-terminal")
    n = sub.add_parser("navudp", help="navigation UDP sender")
    n.add_argument("--to", default="127.0.0.1:9000", help="HOST:PORT of the station's input")
    for q in (i, n):
        q.add_argument("--rate", type=float, default=10.0)
        q.add_argument("--count", type=int, default=0, help="frames to send (0: forever)")
        q.add_argument("--lon", type=float, default=114.4231691)
        q.add_argument("--lat", type=float, default=30.4538046)
        q.add_argument("--alt", type=float, default=120.0, help="metres")
        q.add_argument("--heading", type=float, default=45.0)
        q.add_argument("--pitch", type=float, default=1.5)
        q.add_argument("--roll", type=float, default=-2.25)
        q.add_argument("--north", type=float, default=10.0, help="m/s (INS) or typed units")
        q.add_argument("--east", type=float, default=5.0)
        q.add_argument("--ground", type=float, default=11.2)
        q.add_argument("--seed", type=int, default=1)
    i.add_argument("--week", type=int, default=2000)
    i.add_argument("--tow-us", type=int, default=0, help="time of week of the first frame, us")
    i.add_argument("--sats1", type=int, default=9)
    i.add_argument("--sats2", type=int, default=7)
    i.add_argument("--noise", action="store_true", help="noise bytes before every frame")
    i.add_argument("--fly", action="store_true",
                   help="move along the heading at the north/east speed (default: stand still)")
    i.add_argument("--turn", type=float, default=0.0, help="with --fly: degrees a second")
    n.add_argument("--sats", type=int, default=12)
    n.add_argument("--clock", help="date and time of every record, 'YYYY-MM-DD HH:MM:SS' "
                                   "(default: the current UTC time)")

    args = ap.parse_args()
    global log_file, print_frames
    if getattr(args, "log", None):
        log_file = open(args.log, "a", encoding="utf-8")
    print_frames = getattr(args, "print", False)
    try:
        {"payload": run_payload, "ins": run_ins, "navudp": run_navudp}[args.mode](args)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
