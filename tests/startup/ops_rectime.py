"""Operator case of recording through a broken stream on the shipped station (see
station_startup.py).

record_broken_stream: F9 records window 1 on its usual stream; then that encoder goes and,
    within about a second, another one sends to the same port at a new picture size through
    a relay that loses 2 % of the datagrams and reorders 2 % (tests/peers/lossy_relay.py);
    when it ends, a third encoder of the same size follows it the same way. F9 stops. Every
    file written must play at true speed from start to end, judged packet by packet
    (tests/peers/packet_check.py): decode times rising, no frames squashed together, its span
    what its frames and the pauses on the wire make, no more than the recording lasted and no
    less than the relayed stream.
    The relayed stream is copied by `ffmpeg -c copy` alongside; both are logged.
"""
import os
import subprocess
import sys
import time

from station_startup import PEERS, SLOW, Case, Failure, free_port, log, wait_until

sys.path.insert(0, PEERS)
import packet_check  # noqa: E402  (beside the other peers)

FPS = 30


def recordings(run):
    out = []
    for root, _, files in os.walk(run.rec):
        out += [os.path.join(root, f) for f in files if f.endswith(".mp4")]
    return sorted(out, key=os.path.getmtime)


def broken_stream_checks(run):
    state = {}

    def sender(port, secs, size):
        return subprocess.Popen(["bash", os.path.join(PEERS, "stream_sender.sh"), "live", "ts", str(port),
                                 str(secs), size, str(FPS)], env=run.xd.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def record_through_breaks():
        video_port = int(run.peers.stream.args[4])  # window 1's port, where the usual sender sends
        relay_port, copy_port = free_port(), free_port()
        state["copy"] = os.path.join(run.work, "copy.mp4")
        run.focus_station()
        run.xd.key("F9")
        t_start = time.monotonic()
        wait_until("a recording file with pictures",
                   lambda: [f for f in recordings(run) if os.path.getsize(f) > 200000], 60)
        # The copy and the relay wait before the first encoder goes.
        copy = subprocess.Popen(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
             "udp://127.0.0.1:%d?timeout=%d&fifo_size=100000&overrun_nonfatal=1" % (copy_port, int(4e6 * SLOW)),
             "-map", "0:v", "-c", "copy", "-f", "mp4", "-movflags",
             "frag_keyframe+empty_moov+default_base_moof", state["copy"]],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        relay = subprocess.Popen(
            [sys.executable or "python3", os.path.join(PEERS, "lossy_relay.py"), str(relay_port), str(video_port),
             str(copy_port), "--drop", "0.02", "--reorder", "0.02", "--seed", "32", "--idle", "3",
             "--max-seconds", "300"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        run.peers.procs += [copy, relay]
        if not relay.stdout.readline().startswith("READY"):
            raise Failure("the relay did not start")
        # The usual encoder goes; a new one at another size comes within about a second, and
        # after it one more of the same size.
        run.peers.stream.terminate()
        run.peers.stream.wait(10)
        log("first encoder gone; a 640x360 encoder through the lossy relay")
        for size in ("640x360", "640x360"):
            s = sender(relay_port, 10, size)
            run.peers.procs.append(s)
            if s.wait(60 * SLOW) != 0:
                raise Failure("the stream sender failed")
            time.sleep(1)  # the encoder is away this long (and starts up again)
        # No stream after the last encoder: the recording holds no more true time than this.
        state["wall"] = time.monotonic() - t_start
        log("encoders done")
        run.focus_station()
        run.xd.key("F9")
        wait_until("the recording notice", lambda: run.notice_shown(), 20)
        said = relay.communicate(timeout=60 * SLOW)[0].strip()
        try:
            copy.wait(15 * SLOW)
        except subprocess.TimeoutExpired:
            copy.terminate()  # ffmpeg ends its file on SIGTERM
            copy.wait(15 * SLOW)
        log("relay:", said)
        state["pauses"] = float(said.rsplit("pauses=", 1)[1]) if "pauses=" in said else 0.0
        # The switch from the usual encoder was a pause on the wire too (before the relay saw it).
        state["pauses"] += 1.0

    def files_keep_true_time():
        files = recordings(run)
        if not files:
            raise Failure("no recording file")
        ref = packet_check.facts(state["copy"], FPS) if os.path.exists(state.get("copy", "")) else None
        log("ffmpeg -c copy of the relayed stream:", ref)
        failures, span = [], 0.0
        for f in files:
            facts = packet_check.facts(f, FPS)
            why = packet_check.judge(facts, FPS, gaps=state.get("pauses", 0.0))
            log("file %s:" % os.path.basename(f), facts, "FAIL: %s" % why if why else "good")
            failures += ["%s: %s" % (os.path.basename(f), "; ".join(why))] if why else []
            span += facts["span"]
        wall = state.get("wall", 0.0)
        log("files span %.2f s over %.2f s of recording" % (span, wall))
        if span > wall + 1.0:
            failures.append("the files span %.2f s, the recording lasted %.2f s" % (span, wall))
        # They hold at least the relayed stream (and the usual one before it).
        if ref and span < ref["span"] - 1.5:
            failures.append("the files span %.2f s, the relayed stream alone %.2f s" % (span, ref["span"]))
        if failures:
            raise Failure("; ".join(failures))

    return [("picture", run.check_picture), ("record through breaks", record_through_breaks),
            ("files keep true time", files_keep_true_time)]


def register(CASES):
    CASES["record_broken_stream"] = Case(broken_stream_checks)
