"""Operator cases of a camera's stream on a lossy link, on the shipped station (see
station_startup.py).

live_lossy_h264, live_lossy_h265: window 1 plays a camera's MPEG-TS stream (1280x720, 30 fps,
    H.264 or H.265, a key frame a second, no B-frames, 5 to 6 Mb/s: 15 to 25 datagrams a
    picture), prepared beforehand and sent at its own pace through a relay that loses 2 % (H.264)
    or 5 % (H.265) of the datagrams and reorders 2 % (tests/peers/lossy_relay.py); ffplay plays the
    same relayed stream in a small window on the same screen. F9 records the whole stream. Over
    10 s the screen is grabbed 40 times (ffmpeg's x11grab): the station's picture must change in
    at least half as many grabs as ffplay's does. The recording (its files together, should a
    reopen have cut it) is judged against `ffmpeg -c copy` of the relayed stream
    (tests/peers/packet_check.py): each file at true time, at least 95 % of the copy's frames
    kept and of the pictures FFmpeg decodes from it, no picture standing still half a second
    longer than in the copy (and the sender's pauses on the wire).

Each case logs the grabs' counts and the file's facts next to the copy's.
"""
import os
import subprocess
import sys

import numpy as np

from station_startup import PEERS, SLOW, Case, Failure, free_port, log, picture_extent, wait_until
from ops_record import recordings

sys.path.insert(0, PEERS)
import packet_check  # noqa: E402  (beside the other peers)

FPS = 30
GRABS, GRAB_FPS = 40, 4
# Of ffplay's changing grabs. A station that leaves out every damaged picture until the next key
# frame changed in about one grab of eight next to ffplay's all; a sanitizer build decoding on
# one thread of a busy two-core machine may trail ffplay, never by half.
LIVE_SHARE = 0.5
FILE_SHARE = 0.95     # of the copy's frames and decoded pictures
STILL_SLACK = 0.5     # s a picture may stand longer than the copy's longest
SECONDS = 20          # of the prepared stream
PLAY_W, PLAY_H = 320, 180  # ffplay's window


def changing_grabs(frames, box):
    """Grabs in which the picture inside box (x0, y0, x1, y1) differs from the grab before: more
    than 0.2 % of its pixels moved by more than 8 levels (the test picture's moving parts)."""
    x0, y0, x1, y1 = box
    count, last = 0, None
    for f in frames:
        area = f[y0:y1, x0:x1].astype(np.int16)
        if last is None or (np.abs(area - last) > 8).mean() > 0.002:
            count += 1
        last = area
    return count


def udp_port_bound(port):
    """Whether a socket of this machine is bound to UDP port `port` (IPv4): read, not tried
    (a bind to try it could take the port from the one about to bind it)."""
    with open("/proc/net/udp") as f:
        return any(int(line.split()[1].rsplit(":", 1)[1], 16) == port for line in list(f)[1:])


def grab_screen(env, w, h, seconds, rate):
    """The whole screen, grey, `rate` grabs a second for `seconds` (x11grab): a list of arrays."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "x11grab",
                        "-framerate", str(rate), "-video_size", "%dx%d" % (w, h), "-i", env["DISPLAY"],
                        "-t", str(seconds), "-pix_fmt", "gray", "-f", "rawvideo", "-"],
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120 * SLOW)
    if r.returncode != 0:
        raise Failure("x11grab failed: %s" % r.stderr.decode(errors="replace")[-300:])
    data = np.frombuffer(r.stdout, dtype=np.uint8)
    n = data.size // (w * h)
    return [data[i * w * h:(i + 1) * w * h].reshape(h, w) for i in range(n)]


def lossy_checks(run, kind, drop):
    state = {}
    source = os.path.join(run.work, kind + ".ts")

    def prepare():
        # Made before the usual stream goes, so that the camera's comes within a second.
        subprocess.run(["bash", os.path.join(PEERS, "stream_sender.sh"), "make", kind, source, str(SECONDS),
                        "1280x720", str(FPS)], check=True, timeout=300 * SLOW)
        log("camera stream prepared:", os.path.getsize(source), "bytes")

    def camera_through_relay():
        video_port = int(run.peers.stream.args[4])  # window 1's port, where the usual sender sends
        relay_port, play_port = free_port(), free_port()
        state["stream"] = os.path.join(run.work, "relayed.ts")
        e = picture_extent(run.grab())
        if not e:
            raise Failure("no picture in window 1 before the camera's stream")
        state["extent"] = e
        run.peers.stream.terminate()
        run.peers.stream.wait(10)
        relay = subprocess.Popen(
            [sys.executable or "python3", os.path.join(PEERS, "lossy_relay.py"), str(relay_port), str(video_port),
             str(play_port), "--save", state["stream"], "--drop", str(drop), "--reorder", "0.02", "--seed", "37",
             "--end-on-eof", "--idle", "1", "--max-seconds", "600"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        run.peers.procs.append(relay)
        state["relay"] = relay
        if not relay.stdout.readline().startswith("READY"):
            raise Failure("the relay did not start")
        # ffplay over the lower left of window 1's picture, clear of the status bar (the
        # station's keyboard focus is given by a click there).
        x0, _, _, y1 = e
        state["play"] = (x0 + 20, y1 - PLAY_H - 20)
        state["ffplay_log"] = os.path.join(run.work, "ffplay.log")
        said = open(state["ffplay_log"], "w")
        ffplay = run.xd.spawn(["ffplay", "-hide_banner", "-nostats", "-loglevel", "info", "-an", "-noborder", "-alwaysontop",
                               "-x", str(PLAY_W), "-y", str(PLAY_H), "-left", str(state["play"][0]), "-top",
                               str(state["play"][1]), "-window_title", "ffplay-lossy",
                               "udp://127.0.0.1:%d?fifo_size=1000000&overrun_nonfatal=1" % play_port], stderr=said)
        said.close()
        state["ffplay"] = ffplay

        def ffplay_failed(e):
            with open(state["ffplay_log"], errors="replace") as f:
                lines = [l.strip() for l in f if l.strip()]
            return Failure("%s (ffplay %s; its last words: %s)" % (
                e, "still runs" if ffplay.poll() is None else "ended with status %d" % ffplay.returncode,
                " | ".join(lines[-6:]) or "none"))
        # The camera sends once ffplay listens: a busy machine may take seconds to start it, and
        # the stream is over in twenty.
        try:
            wait_until("ffplay listening on UDP port %d" % play_port,
                       lambda: udp_port_bound(play_port) or ffplay.poll() is not None, 30)
            if ffplay.poll() is not None:
                raise Failure("ffplay ended before the camera's stream")
        except Failure as e:
            raise ffplay_failed(e)
        # F9 before the camera's first picture: the file holds the whole relayed stream.
        run.focus_station()
        run.xd.key("F9")
        state["sender"] = run.xd.spawn(["bash", os.path.join(PEERS, "stream_sender.sh"), "file", source,
                                        str(relay_port)])
        log("camera's stream through the relay (%.0f %% lost), F9 pressed" % (drop * 100))
        # ffplay shows its window with its first picture: the stream flows.
        try:
            wait_until("ffplay's window", lambda: run.xd.run(["xdotool", "search", "--name", "ffplay-lossy"],
                                                              check=False).strip(), 30)
        except Failure as e:
            raise ffplay_failed(e)

    def picture_moves():
        frames = grab_screen(run.xd.env, run.xd.w, run.xd.h, GRABS / GRAB_FPS, GRAB_FPS)
        if len(frames) < GRABS * 3 // 4:
            raise Failure("%d grabs of the screen" % len(frames))
        x0, y0, x1, y1 = state["extent"]
        px, py = state["play"]
        # The station's picture above ffplay's window, ffplay's inside it (a margin off each).
        station = changing_grabs(frames, (x0 + 10, y0 + 60, x1 - 10, py - 20))
        ffplay = changing_grabs(frames, (px + 8, py + 8, px + PLAY_W - 8, py + PLAY_H - 8))
        log("grabs in which the picture changed: station %d, ffplay %d of %d" % (station, ffplay, len(frames)))
        # ffplay, the reference, is starved too on a busy machine (19 changing grabs of 40 were
        # seen); it must show the stream flowing, which a quarter of the grabs does.
        if ffplay < len(frames) // 4:
            raise Failure("ffplay's picture changed in %d of %d grabs only" % (ffplay, len(frames)))
        if station < LIVE_SHARE * ffplay:
            raise Failure("the station's picture changed in %d grabs, ffplay's in %d of %d" % (
                station, ffplay, len(frames)))

    def file_keeps_what_came():
        sender = state.get("sender")
        if sender is None:
            raise Failure("no camera stream was sent")
        sender.wait(60 * SLOW)
        relay = state["relay"]
        said = relay.communicate(timeout=60 * SLOW)[0].strip()
        log("relay:", said)
        run.focus_station()
        run.xd.key("F9")
        wait_until("the recording notice", lambda: run.notice_shown(), 20)
        figures = dict(kv.split("=") for kv in said.split()[1:] if "=" in kv)
        files = recordings(run)
        if not files:
            raise Failure("no recording file")
        copy = packet_check.copy_of(state["stream"], os.path.join(run.work, "copy.mp4"))
        if not copy:
            raise Failure("ffmpeg -c copy of the relayed stream failed")
        ref = packet_check.facts(copy, FPS, with_pictures=True)
        log("ffmpeg -c copy of the relayed stream:", ref)
        # Each file at true time; together they keep what the copy keeps (a recording that went
        # on into a new file after a reopen is counted whole).
        failures, total = [], {"frames": 0, "decoded": 0, "distinct": 0, "still": 0.0}
        for f in files:
            facts = packet_check.facts(f, FPS, with_pictures=True)
            log("file %s:" % os.path.basename(f), facts)
            why = packet_check.judge(facts, FPS, gaps=float(figures.get("pauses", 0)) + 0.3)
            failures += ["%s: %s" % (os.path.basename(f), "; ".join(why))] if why else []
            for k in ("frames", "decoded", "distinct"):
                total[k] += facts[k]
            total["still"] = max(total["still"], facts["still"])
        log("%d file(s): %d frames, %d decoded pictures, %d distinct, longest still %.3f s" % (
            len(files), total["frames"], total["decoded"], total["distinct"], total["still"]))
        for k in ("frames", "decoded", "distinct"):
            if total[k] < FILE_SHARE * ref[k]:
                failures.append("%d %s in the file(s), the copy's %d" % (total[k], k, ref[k]))
        # A sender that paused (a starved ffmpeg) leaves the file a step as long as its pause
        # where the copy, on the stream's own time, has none: the relay's pauses are allowed.
        pauses = float(figures.get("pauses", 0))
        if total["still"] > ref["still"] + STILL_SLACK + pauses:
            failures.append("a picture stands %.3f s, in the copy %.3f s at most (%.1f s of pauses on the wire)" % (
                total["still"], ref["still"], pauses))
        if failures:
            raise Failure("; ".join(failures))

    return [("prepare", prepare), ("picture", run.check_picture), ("camera through relay", camera_through_relay),
            ("picture moves", picture_moves), ("file keeps what came", file_keeps_what_came)]


def register(CASES):
    CASES["live_lossy_h264"] = Case(lambda run: lossy_checks(run, "cam", 0.02))
    CASES["live_lossy_h265"] = Case(lambda run: lossy_checks(run, "cam265", 0.05))

