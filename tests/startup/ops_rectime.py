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
    The relay saves the stream it sent on; `ffmpeg -c copy` of it is logged with the files.
"""
import os
import subprocess
import sys
import time

from station_startup import PEERS, SLOW, Case, Failure, free_port, log, wait_until

sys.path.insert(0, PEERS)
import packet_check  # noqa: E402  (beside the other peers)
from ops_record import record_until_pictures, recordings  # noqa: E402

FPS = 30


def broken_stream_checks(run):
    state = {}

    def sender(port, secs, size):
        return subprocess.Popen(["bash", os.path.join(PEERS, "stream_sender.sh"), "live", "ts", str(port),
                                 str(secs), size, str(FPS)], env=run.xd.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def record_through_breaks():
        video_port = int(run.peers.stream.args[4])  # window 1's port, where the usual sender sends
        relay_port = free_port()
        state["stream"] = os.path.join(run.work, "relayed.ts")
        t_start = record_until_pictures(run, 200000)
        # The usual encoder goes; a new one at another size comes within about a second (as
        # soon as the relay is there), and after it one more of the same size.
        run.peers.stream.terminate()
        run.peers.stream.wait(10)
        t_gone = time.monotonic()
        relay = subprocess.Popen(
            [sys.executable or "python3", os.path.join(PEERS, "lossy_relay.py"), str(relay_port), str(video_port),
             "--save", state["stream"], "--drop", "0.02", "--reorder", "0.02", "--seed", "32", "--end-on-eof", "--idle", "1",
             "--max-seconds", "600"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        run.peers.procs.append(relay)
        if not relay.stdout.readline().startswith("READY"):
            raise Failure("the relay did not start")
        t_ready = time.monotonic()
        log("first encoder gone; a 640x360 encoder through the lossy relay")
        for size in ("640x360", "640x360"):
            s = sender(relay_port, 10, size)
            run.peers.procs.append(s)
            if s.wait(60 * SLOW) != 0:
                raise Failure("the stream sender failed")
            log("an encoder sent its 10 s")
            time.sleep(1)  # the encoder is away this long (and starts up again)
        # No stream after the last encoder: the recording holds no more true time than this.
        state["wall"] = time.monotonic() - t_start
        log("encoders done")
        run.focus_station()
        run.xd.key("F9")
        wait_until("the recording notice", lambda: run.notice_shown(), 20)
        # Told that the senders are done, the relay ends a second after the last datagram.
        said = relay.communicate(timeout=60 * SLOW)[0].strip()
        log("relay:", said)
        figures = dict(kv.split("=") for kv in said.split()[1:] if "=" in kv)
        if "pauses" not in figures:
            raise Failure("the relay said %r" % said)
        # The quiet spells on the wire: between the encoders, and from the first one's going
        # to the next one's first datagram.
        state["pauses"] = float(figures["pauses"]) + float(figures["wait"]) + (t_ready - t_gone)

    def files_keep_true_time():
        files = recordings(run)
        if not files:
            raise Failure("no recording file")
        copy = packet_check.copy_of(state.get("stream", ""), os.path.join(run.work, "copy.mp4"))
        if not copy:
            raise Failure("ffmpeg -c copy of the relayed stream failed")
        ref = packet_check.facts(copy, FPS)
        log("ffmpeg -c copy of the relayed stream:", ref)
        failures, span = [], 0.0
        for f in files:
            facts = packet_check.facts(f, FPS)
            why = packet_check.judge(facts, FPS, gaps=state.get("pauses", 0.0))
            log("file %s:" % os.path.basename(f), facts, "FAIL: %s" % why if why else "good")
            failures += ["%s: %s" % (os.path.basename(f), "; ".join(why))] if why else []
            span += facts["span"]
        # The stream's sound is in the files too, frame by frame, in step with the pictures.
        heard = packet_check.sound(files, state.get("stream", ""), copy, FPS)
        why = packet_check.judge_sound(heard, FPS)
        log("the files' sound:", heard, "FAIL: %s" % why if why else "good")
        failures += ["sound: %s" % "; ".join(why)] if why else []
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
