#!/usr/bin/python3
"""Metadata injector: puts one 97-byte telemetry record in an SEI user-data message
(payload type 5) into every access unit of an Annex-B H.264 or H.265 stream.

    sei_inject.py IN OUT [--codec h264|h265]

The SEI NAL unit (4-byte start code) goes in front of the access unit's first picture slice.
Its payload is the record: 16 identifier bytes, the fields (carrier number = the access unit's
index modulo 65536, pod azimuth = index * 10 modulo 36000, ...) and, as its last byte, the low
8 bits of the sum of every byte from the start code through record byte 95 (before emulation
prevention); the bytes 00 80 follow the record. Emulation-prevention bytes are inserted.
"""
import argparse
import struct
import sys

UUID = bytes(range(0xA0, 0xB0))


def split_nals(data):
    """Yields (start, end) of every NAL unit including its start code."""
    starts = []
    i, n = 0, len(data)
    while True:
        j = data.find(b"\x00\x00\x01", i)
        if j < 0:
            break
        s = j - 1 if j > 0 and data[j - 1] == 0 else j
        starts.append((s, j + 3))
        i = j + 3
    for k, (s, h) in enumerate(starts):
        e = starts[k + 1][0] if k + 1 < len(starts) else n
        yield s, h, e


def nal_type(codec, b):
    return (b[0] >> 1) & 0x3F if codec == "h265" else b[0] & 0x1F


def is_vcl(codec, t):
    return t <= 31 if codec == "h265" else 1 <= t <= 5


def first_slice(codec, hdr):
    if codec == "h265":
        return len(hdr) > 2 and hdr[2] & 0x80
    return len(hdr) > 1 and hdr[1] & 0x80


def record(index):
    r = bytearray(UUID)
    r += struct.pack("<HBHHhhh", index & 0xFFFF, 80, 120, index // 1800 % 65536, 9000, -150, 250)
    r += struct.pack("<H", (24 - 0) | (12 << 7) | (14 << 11))           # date 2024-12-14
    r += (index * 3 % 8640000).to_bytes(3, "little")                     # time of day
    r += struct.pack("<iiiHHH", 1163000000, 399000000, 1500000, 300, 1200, 50)
    r += struct.pack("<hhh", index * 10 % 36000 - 18000, -4500, 0)
    r += struct.pack("<iiiHHHB", 1163100000, 399100000, 20000, 1500, 4500, 1200, 1)
    r += struct.pack("<hhHHhhB", 100, 80, 64, 48, 600, 250, 0)
    r += bytes(6)
    assert len(r) == 96
    return r


def escape(payload):
    out = bytearray()
    zeros = 0
    for b in payload:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return bytes(out)


def sei_nal(codec, index):
    head = b"\x00\x00\x00\x01" + (b"\x4e\x01" if codec == "h265" else b"\x06")
    body = bytes([5, 97]) + record(index)
    check = sum(head + body) & 0xFF
    body += bytes([check, 0x00, 0x80])
    return head + escape(body)


def starts_au(codec, t, hdr):
    if codec == "h265":
        if t <= 31:
            return bool(first_slice(codec, hdr))
        return 32 <= t <= 35 or t == 39 or 41 <= t <= 44 or 48 <= t <= 55
    if t in (1, 5):
        return bool(first_slice(codec, hdr))
    return t in (6, 7, 8, 9) or 14 <= t <= 18


def inject(data, codec):
    out = bytearray()
    index = 0
    have_vcl = False
    done_this_au = False
    for s, h, e in split_nals(data):
        hdr = data[h:h + 3]
        t = nal_type(codec, hdr)
        if have_vcl and starts_au(codec, t, hdr):
            have_vcl = False
            done_this_au = False
        if is_vcl(codec, t):
            if not done_this_au:
                out += sei_nal(codec, index)
                index += 1
                done_this_au = True
            have_vcl = True
        out += data[s:e]
    return bytes(out), index


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("inp")
    ap.add_argument("out")
    ap.add_argument("--codec", default="h264", choices=["h264", "h265"])
    a = ap.parse_args()
    with open(a.inp, "rb") as f:
        data = f.read()
    out, count = inject(data, a.codec)
    with open(a.out, "wb") as f:
        f.write(out)
    print("%d access units" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
