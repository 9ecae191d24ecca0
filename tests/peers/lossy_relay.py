#!/usr/bin/python3
"""A UDP relay on loopback that loses and reorders datagrams the way a poor link does.

    lossy_relay.py LISTEN_PORT TO_PORT [TO_PORT ...] [--save FILE] [--drop 0.02] [--reorder 0.0]
                   [--stall-every 0] [--stall-ms 300] [--blackouts AT:SECS,...] [--seed 1]
                   [--idle 4] [--max-seconds 600]

Every datagram that reaches 127.0.0.1:LISTEN_PORT is dropped with probability --drop, held back
behind the next one with probability --reorder, and otherwise sent on to each 127.0.0.1:TO_PORT
in the same order: every receiver gets the same relayed stream. --save writes the bytes of
every datagram sent on, in that order, to FILE: the relayed stream for `ffmpeg -c copy`. --stall-every S holds all
traffic for --stall-ms every S seconds (from the first datagram on) and then lets it go at once, nothing lost (a stalled link,
a radio link or modem that buffers); --stall-ms 1000,1500,3000 holds for each in turn, S seconds
of flow between two holds.
--blackouts 8:5,20:5 loses every datagram for 5 s from 8 s and again from 20 s after the first
datagram (a link that goes dead: the sender sends on, nothing arrives). The choices come from
--seed only, so a run repeats with the same seed and the same input.

With --end-on-eof the relay ends only after its standard input closed (the sender is done):
then --idle seconds after the last datagram.

Prints "READY <port>" once it listens, and at its end "DONE in=<n> out=<n> dropped=<n>
reordered=<n> stalls=<n> blacked=<n> pauses=<s> wait=<s> dark=<s>": pauses is the time in seconds
of the quiet spells of the input longer than half a second (a sender gone: an encoder
restarting); wait is the time from READY to the first datagram; blacked the datagrams lost in
blackouts and dark the time in seconds from the last datagram sent on before each blackout to
the first one after it, summed. It ends by itself --idle seconds after the last datagram (once one
came) and at the latest after --max-seconds.
"""
import argparse
import random
import select
import socket
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("listen", type=int)
    ap.add_argument("to", type=int, nargs="+")
    ap.add_argument("--drop", type=float, default=0.0)
    ap.add_argument("--reorder", type=float, default=0.0)
    ap.add_argument("--stall-every", type=float, default=0.0)
    ap.add_argument("--stall-ms", default="300")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--idle", type=float, default=4.0)
    ap.add_argument("--max-seconds", type=float, default=600.0)
    ap.add_argument("--end-on-eof", action="store_true")
    ap.add_argument("--save")
    ap.add_argument("--blackouts", default="")
    a = ap.parse_args()
    try:
        blackouts = [tuple(float(v) for v in b.split(":")) for b in a.blackouts.split(",") if b]
        if any(len(b) != 2 for b in blackouts):
            raise ValueError
    except ValueError:
        print("blackouts are AT:SECS pairs separated by commas", file=sys.stderr)
        return 2
    try:
        holds = [float(v) / 1000.0 for v in a.stall_ms.split(",") if v]
        if not holds or any(h <= 0 for h in holds):
            raise ValueError
    except ValueError:
        print("stall-ms is a list of milliseconds above 0", file=sys.stderr)
        return 2
    if not (0 <= a.drop < 1 and 0 <= a.reorder < 1):
        print("drop and reorder are probabilities below 1", file=sys.stderr)
        return 2

    rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    rx.bind(("127.0.0.1", a.listen))
    tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    dests = [("127.0.0.1", p) for p in a.to]
    rng = random.Random(a.seed)
    counts = {"in": 0, "out": 0, "dropped": 0, "reordered": 0, "stalls": 0, "blacked": 0}
    pauses = 0.0
    first = None       # when the first datagram came
    dark = {"sum": 0.0, "from": None, "last_out": None}

    saved = open(a.save, "wb") if a.save else None

    def send(d):
        now = time.monotonic()
        if dark["from"] is not None:
            dark["sum"] += now - dark["from"]
            dark["from"] = None
        dark["last_out"] = now
        if saved:
            saved.write(d)
        for dest in dests:
            try:
                tx.sendto(d, dest)
            except OSError:
                pass  # nobody listens there yet: the datagram is lost as on a real link
        counts["out"] += 1

    print("READY %d" % a.listen, flush=True)
    start = time.monotonic()
    last = None
    held = None        # a datagram waiting to go out behind the next one
    held_at = 0.0
    stalled = []       # datagrams held by a stall
    eof_at = 0.0
    wait = 0.0
    stall_end = None
    next_stall = None  # the first hold comes --stall-every seconds after the first datagram
    stdin_open = a.end_on_eof
    while True:
        now = time.monotonic()
        if now - start > a.max_seconds:
            break
        if not stdin_open and (last is not None or a.end_on_eof) and now - max(last or 0.0, eof_at) > a.idle:
            break
        if next_stall is None and first is not None and a.stall_every > 0 and stall_end is None and not counts["stalls"]:
            next_stall = first + a.stall_every
        if next_stall is not None and now >= next_stall and stall_end is None:
            stall_end = now + holds[counts["stalls"] % len(holds)]
            counts["stalls"] += 1
        if stall_end is not None and now >= stall_end:
            for d in stalled:
                send(d)
            stalled = []
            stall_end = None
            next_stall = now + a.stall_every
        # A held datagram whose follower does not come goes out on its own after 50 ms.
        if held is not None and now - held_at > 0.05:
            send(held)
            held = None
        r, _, _ = select.select([rx, sys.stdin] if stdin_open else [rx], [], [], 0.01)
        if stdin_open and sys.stdin in r:
            if not sys.stdin.readline():
                stdin_open = False
                eof_at = time.monotonic()
        if rx not in r:
            continue
        d = rx.recv(65536)
        now = time.monotonic()
        if last is not None and now - last > 0.5:
            pauses += now - last
        if last is None:
            wait = now - start
            first = now
        last = now
        counts["in"] += 1
        # The same draws in the same order whatever happens to the datagram.
        lose, swap = rng.random(), rng.random()
        if any(at <= now - first < at + secs for at, secs in blackouts):
            counts["blacked"] += 1
            if dark["from"] is None and dark["last_out"] is not None:
                dark["from"] = dark["last_out"]
            continue
        if lose < a.drop:
            counts["dropped"] += 1
            continue
        if stall_end is not None:
            stalled.append(d)
            continue
        if held is None and swap < a.reorder:
            held, held_at = d, last
            counts["reordered"] += 1
            continue
        send(d)
        if held is not None:
            send(held)
            held = None
    if held is not None:
        send(held)
    for d in stalled:
        send(d)
    if saved:
        saved.close()
    print("DONE in=%(in)d out=%(out)d dropped=%(dropped)d reordered=%(reordered)d stalls=%(stalls)d"
          " blacked=%(blacked)d" % counts + " pauses=%.3f wait=%.3f dark=%.3f" % (pauses, wait, dark["sum"]),
          flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
