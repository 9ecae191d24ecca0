"""Operator case of a recording through a link that goes dead again and again, on the shipped
station (see station_startup.py).

record_repeated_drops: window 1's stream comes through a relay (tests/peers/lossy_relay.py)
    that loses every datagram for 5 s three times, 12 s apart (the sender sends on, nothing
    arrives: a radio link fading), and then once for 13 s. The watchdog reopens a window when
    one of its periods (5 s) passed without a picture; its ticks fall anywhere in a drop, so
    only a drop longer than two periods (and the wait for the next key frame) surely holds a
    whole one: the 13 s drop always brings a reopen, a 9 s one need not when a tick falls just
    after its start. F9 records from before the first drop until the sender is done; F9 stops. The
    recording goes on through the 5 s drops (in the same file, or in a new one when a whole
    watchdog period passed without a frame drawn: the drop and the wait for the next key frame
    can just cover one) and, after the long one, into a new file (the watchdog reopens window
    1); the notice names every file. Every file must keep true time,
    judged packet by packet (tests/peers/packet_check.py): decode times rising, no frames
    squashed together, its span what its frames make plus the drops it holds. Together the
    files hold the frames and the span of `ffmpeg -c copy` of the relayed stream from the
    recording's start on.
"""
import os
import subprocess
import sys
import time

from station_startup import PEERS, SLOW, Case, Failure, free_port, log, wait_until
from ops_record import flat, recordings, status_bar_until
from ops_reopen import reopen_lines, report, stop_notice_names

sys.path.insert(0, PEERS)
import packet_check  # noqa: E402  (beside the other peers)

FPS = 30
DROPS = [(12, 5), (24, 5), (36, 5), (48, 13)]  # (from s, for s) after the relay's first datagram
SECONDS = 70                                    # the sender's: 9 s after the long drop


def repeated_drops_checks(run):
    state = {}

    def record_through_drops():
        video_port = int(run.peers.stream.args[4])  # window 1's port, where the usual sender sends
        relay_port = free_port()
        state["stream"] = os.path.join(run.work, "relayed.ts")
        run.peers.stream.terminate()
        run.peers.stream.wait(10)
        relay = subprocess.Popen(
            [sys.executable or "python3", os.path.join(PEERS, "lossy_relay.py"), str(relay_port), str(video_port),
             "--save", state["stream"], "--blackouts", ",".join("%d:%d" % d for d in DROPS), "--end-on-eof",
             "--idle", "1", "--max-seconds", "600"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        run.peers.procs.append(relay)
        if not relay.stdout.readline().startswith("READY"):
            raise Failure("the relay did not start")
        t_ready = time.monotonic()
        sender = subprocess.Popen(["bash", os.path.join(PEERS, "stream_sender.sh"), "live", "ts", str(relay_port),
                                   str(SECONDS), "1280x720", str(FPS)], env=run.xd.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run.peers.procs.append(sender)
        log("the stream comes through the relay; it drops", DROPS)
        reopened = len(reopen_lines(run))
        run.focus_station()
        run.xd.key("F9")
        t_f9 = time.monotonic()
        wait_until("a recording file with pictures",
                   lambda: [f for f in recordings(run) if os.path.getsize(f) > 100000], 30)
        log("recording %.1f s after the relay started" % (time.monotonic() - t_ready))
        first = recordings(run)
        wait_until("the recording going on into a new file after the %d s drop" % DROPS[-1][1],
                   lambda: [f for f in recordings(run) if f not in first and os.path.getsize(f) > 100000],
                   SECONDS + 30, 0.5)
        status = status_bar_until(run, "the status bar saying that window 1 records", lambda t: "录制" in flat(t))
        log("status bar after the long drop:", " ".join(status.split()))
        if "录制" not in flat(status):
            raise Failure("the status bar does not say that window 1 records: %r" % status)
        if sender.wait(SECONDS + 60 * SLOW) != 0:
            raise Failure("the stream sender failed")
        log("sender done")
        state["reopens"] = reopen_lines(run)[reopened:]
        log("the watchdog reopened window 1 %d times:" % len(state["reopens"]), state["reopens"])
        # Told that the sender is done, the relay ends a second after the last datagram.
        relay.stdin.close()
        said = relay.stdout.read().strip()
        relay.wait(60 * SLOW)
        log("relay:", said)
        figures = dict(kv.split("=") for kv in said.split()[1:] if "=" in kv)
        if "wait" not in figures or int(figures.get("blacked", "0")) == 0:
            raise Failure("the relay said %r" % said)
        # How far into the relayed stream the recording began (its first key frame follows).
        state["lead"] = t_f9 - (t_ready + float(figures["wait"]))
        files = recordings(run)
        state["files"] = files
        stop_notice_names(run, files)

    def files_keep_true_time():
        files = state.get("files", [])
        if not files:
            raise Failure("no recording files")
        report(files)
        copy = packet_check.copy_of(state.get("stream", ""), os.path.join(run.work, "copy.mp4"))
        if not copy:
            raise Failure("ffmpeg -c copy of the relayed stream failed")
        ref = packet_check.facts(copy, FPS)
        log("ffmpeg -c copy of the relayed stream:", ref)
        failures, frames, span = [], 0, 0.0
        for f in files:
            facts = packet_check.facts(f, FPS)
            # One drop at a time in a file: the 5 s ones, or the long one when the watchdog's
            # reopen found the stream back already.
            why = packet_check.judge(facts, FPS, gaps=max(s for _, s in DROPS))
            log("file %s:" % os.path.basename(f), facts, "FAIL: %s" % why if why else "good")
            failures += ["%s: %s" % (os.path.basename(f), "; ".join(why))] if why else []
            frames += facts["frames"]
            span += facts["span"]
        # The stream's sound is in the files too, frame by frame, in step with the pictures.
        heard = packet_check.sound(files, state.get("stream", ""), copy, FPS)
        why = packet_check.judge_sound(heard, FPS)
        log("the files' sound:", heard, "FAIL: %s" % why if why else "good")
        failures += ["sound: %s" % "; ".join(why)] if why else []
        # The copy from the recording's start on: its frames at their rate, the drops as steps.
        lead = max(0.0, state.get("lead", 0.0))
        want_span = ref["span"] - lead
        want_frames = ref["frames"] - lead * FPS
        log("files: %d frames over %.2f s; the copy from %.1f s on: about %d frames over %.2f s" % (
            frames, span, lead, want_frames, want_span))
        if frames > ref["frames"]:
            failures.append("the files hold %d frames, the copy %d" % (frames, ref["frames"]))
        # Lost to the recording: its first key frame, and the opening of the new file after the
        # long drop (its player's first key frame).
        if frames < want_frames - 3 * FPS * SLOW:
            failures.append("the files hold %d frames of the copy's %d" % (frames, want_frames))
        # No time made up; none lost but what lies between the files (the long drop and the
        # reopen).
        if span > want_span + 1.0:
            failures.append("the files span %.2f s, the copy %.2f s" % (span, want_span))
        # A short drop that a reopen cut (a file of its own after it) lies between two files too.
        cut = max(0, len(files) - 2) * max(s for _, s in DROPS[:-1])
        if span < want_span - DROPS[-1][1] - cut - 3 * SLOW:
            failures.append("the files span %.2f s, the copy %.2f s less the long drop%s" % (
                span, want_span, " and %d s of drops between files" % cut if cut else ""))
        if failures:
            raise Failure("; ".join(failures))

    return [("picture", run.check_picture), ("record through drops", record_through_drops),
            ("files keep true time", files_keep_true_time)]


def register(CASES):
    CASES["record_repeated_drops"] = Case(repeated_drops_checks)
