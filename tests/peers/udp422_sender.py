#!/usr/bin/python3
"""UDP-422 sender: cuts a stream file into 256-byte records, each made of a header followed by
256 - len(header) stream bytes, and sends them to 127.0.0.1:PORT, several records a datagram.

    udp422_sender.py FILE PORT [--header HEX] [--kbps 1000] [--records 5] [--loop]

--header is the header in hex (default "30", the one character "0"; "" for none). The stream
is paced at --kbps of stream bytes. Prints "DONE <records>" at the end.
"""
import argparse
import socket
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("port", type=int)
    ap.add_argument("--header", default="30")
    ap.add_argument("--kbps", type=float, default=1000.0)
    ap.add_argument("--records", type=int, default=5)
    ap.add_argument("--loop", action="store_true")
    a = ap.parse_args()
    head = bytes.fromhex(a.header)
    if len(head) > 255:
        print("header too long", file=sys.stderr)
        return 2
    with open(a.file, "rb") as f:
        data = f.read()
    step = 256 - len(head)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    dest = ("127.0.0.1", a.port)
    sent = 0
    t0 = time.monotonic()
    byte_rate = a.kbps * 1000 / 8
    while True:
        pos = 0
        while pos < len(data):
            dgram = bytearray()
            for _ in range(a.records):
                chunk = data[pos:pos + step]
                if not chunk:
                    break
                dgram += head + chunk.ljust(step, b"\x00")
                pos += step
                sent += 1
            sock.sendto(bytes(dgram), dest)
            due = t0 + sent * step / byte_rate
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        if not a.loop:
            break
    print("DONE %d" % sent, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
