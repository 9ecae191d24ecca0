"""Operator cases of a camera's stream on a lossy link, on the shipped station (see
station_startup.py).

live_lossy_h264, live_lossy_h265: window 1 plays a camera's MPEG-TS stream (1280x720, 30 fps,
    H.264 or H.265, a key frame a second, no B-frames, 5 to 6 Mb/s: 15 to 25 datagrams a
    picture), prepared beforehand and sent at its own pace through a relay that loses 2 % (H.264)
    or 5 % (H.265) of the datagrams and reorders 2 % (tests/peers/lossy_relay.py); ffplay plays the
    same relayed stream in a small window on the same screen. F9 records the whole stream. Over
    10 s the screen is grabbed 40 times (ffmpeg's x11grab). The live picture is judged against
    what the relayed bytes hold, decoded by FFmpeg once the stream is over, apart from any clock
    (a reference a busy machine cannot starve): the station's picture must change in at least
    half as many grabs as the picture of a player keeping up with the stream does (the decoded
    pictures taken at the grabs' pace, less the sender's pauses on the wire), and show this
    stream's pictures (a grab's content as a decoded picture's: the likeness of each grab to its
    likest decoded picture is printed; a damaged picture is concealed alike, not the same, by
    two decoders, so that only the best grab is held to it). ffplay's
    count of changing grabs is printed beside it, a figure only: on a busy machine ffplay itself
    is starved. The recording (its files together, should a reopen have cut it) is judged
    against `ffmpeg -c copy` of the relayed stream (tests/peers/packet_check.py): each file at
    true time, at least 95 % of the copy's frames kept and of the pictures FFmpeg decodes from
    it, no picture standing still half a second longer than in the copy (and the sender's pauses
    on the wire).

Each case logs the grabs' counts and likeness and the file's facts next to the copy's.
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
# Of the grabs in which the picture of a player keeping up with the stream changes. A station
# that leaves out every damaged picture until the next key frame changed in about one grab of
# eight; a sanitizer build decoding on one thread of a busy two-core machine may trail, never by
# half.
LIVE_SHARE = 0.5
# The relayed stream is decoded at a quarter of its size for the reference.
DECODED_W, DECODED_H = 320, 180
# The station shows this stream's pictures: its likest grab correlates this well with a decoded
# picture (1 for the same; black or "No Signal" correlate not at all). Damaged pictures are
# concealed alike, not the same, by two decoders (with 5 % of an H.265 stream lost, grabs of a
# sound station correlated 0.4 to 0.97), so that the best grab is held to it.
MATCH = 0.9
FILE_SHARE = 0.95     # of the copy's frames and decoded pictures
STILL_SLACK = 0.5     # s a picture may stand longer than the copy's longest
SECONDS = 20          # of the prepared stream
PLAY_W, PLAY_H = 320, 180  # ffplay's window


def changed_grabs(frames, box):
    """For each grab whether the picture inside box (x0, y0, x1, y1) differs from the grab
    before (the first counts as changed): more than 0.2 % of its pixels moved by more than 8
    levels (the test picture's moving parts)."""
    x0, y0, x1, y1 = box
    out, last = [], None
    for f in frames:
        area = f[y0:y1, x0:x1].astype(np.int16)
        out.append(last is None or (np.abs(area - last) > 8).mean() > 0.002)
        last = area
    return out


def changing_grabs(frames, box):
    """Grabs in which the picture inside box differs from the grab before (changed_grabs)."""
    return sum(changed_grabs(frames, box))


def udp_port_bound(port):
    """Whether a socket of this machine is bound to UDP port `port` (IPv4): read, not tried
    (a bind to try it could take the port from the one about to bind it)."""
    with open("/proc/net/udp") as f:
        return any(int(line.split()[1].rsplit(":", 1)[1], 16) == port for line in list(f)[1:])


def decoded_pictures(path, w, h):
    """Every picture FFmpeg decodes from the stream saved at `path`, in order, one for each
    picture decoded (passthrough: none doubled or left out for its time stamps), scaled to w x h
    and grey: an array (n, h, w)."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-map", "0:v:0",
                        "-fps_mode", "passthrough", "-vf", "scale=%d:%d:flags=area" % (w, h), "-pix_fmt", "gray",
                        "-f", "rawvideo", "-"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300 * SLOW)
    data = np.frombuffer(r.stdout, dtype=np.uint8)
    n = data.size // (w * h)
    if n == 0:
        raise Failure("FFmpeg decoded no picture of the relayed stream: %s" % r.stderr.decode(errors="replace")[-300:])
    return data[:n * w * h].reshape(n, h, w)


def normalised(rows):
    """Each row (an image, flattened) less its mean, over its spread: a grab of the screen (RGB
    made grey) and a decoded picture (the stream's own luma range) compare alike."""
    a = rows.astype(np.float32)
    a -= a.mean(axis=1, keepdims=True)
    a /= a.std(axis=1, keepdims=True) + 1e-3
    return a


def match_grabs(grabs, extent, region, decoded):
    """Matches each grab's part `region` (x0, y0, x1, y1 on the screen) of the station's picture,
    which stands at `extent` (x0, y0, x1, y1), with the decoded pictures (n, DECODED_H, DECODED_W):
    per grab how alike its content is to the likest decoded picture's (the correlation, 1 for
    the same). Also returns the part in the decoded pictures' pixels."""
    ex0, ey0, ex1, ey1 = extent
    sx, sy = DECODED_W / float(ex1 - ex0), DECODED_H / float(ey1 - ey0)
    # The region in decoded pixels, whole pixels inside it.
    a0 = int(np.ceil((region[0] - ex0) * sx))
    b0 = int(np.ceil((region[1] - ey0) * sy))
    a1 = int(np.floor((region[2] - ex0) * sx))
    b1 = int(np.floor((region[3] - ey0) * sy))
    if a1 - a0 < 16 or b1 - b0 < 8:
        raise Failure("the part of the picture to match is too small: %s in %s" % (region, extent))
    # The same part of the screen, brought to the decoded pictures' scale by area.
    from PIL import Image
    box = (ex0 + a0 / sx, ey0 + b0 / sy, ex0 + a1 / sx, ey0 + b1 / sy)
    shown = np.stack([np.asarray(Image.fromarray(g).resize((a1 - a0, b1 - b0), Image.BOX, box=box))
                      for g in grabs])
    part = decoded[:, b0:b1, a0:a1]
    g = normalised(shown.reshape(len(shown), -1))
    d = normalised(part.reshape(len(part), -1))
    return (g @ d.T / g.shape[1]).max(axis=1), part


def keeping_up(part, grabs):
    """Grabs in which the picture of a player keeping up with the stream changes: the decoded
    pictures taken at the grabs' pace, compared as the screen's grabs are, over as many grabs;
    the median over every start in the stream (one a grab's time apart)."""
    step = FPS / float(GRAB_FPS)
    counts = []
    first = 0
    while int(round(first + (grabs - 1) * step)) < len(part):
        taken = [part[int(round(first + i * step))] for i in range(grabs)]
        counts.append(changing_grabs(taken, (0, 0, part.shape[2], part.shape[1])))
        first += int(step)
    if not counts:
        raise Failure("the relayed stream holds %d decoded pictures, fewer than %d grabs' time"
                      % (len(part), grabs))
    return int(np.median(counts))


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

    def stream_over():
        """Waits for the camera's stream to end and the relay with it; the relay's figures."""
        if "relayed" not in state:
            sender = state.get("sender")
            if sender is None:
                raise Failure("no camera stream was sent")
            sender.wait(60 * SLOW)
            said = state["relay"].communicate(timeout=60 * SLOW)[0].strip()
            log("relay:", said)
            state["relayed"] = dict(kv.split("=") for kv in said.split()[1:] if "=" in kv)
        return state["relayed"]

    def picture_moves():
        if "sender" not in state:
            raise Failure("no camera stream was sent")
        frames = grab_screen(run.xd.env, run.xd.w, run.xd.h, GRABS / GRAB_FPS, GRAB_FPS)
        if len(frames) < GRABS * 3 // 4:
            raise Failure("%d grabs of the screen" % len(frames))
        x0, y0, x1, y1 = state["extent"]
        px, py = state["play"]
        # The station's picture above ffplay's window, ffplay's inside it (a margin off each).
        region = (x0 + 10, y0 + 60, x1 - 10, py - 20)
        ffplay = changing_grabs(frames, (px + 8, py + 8, px + PLAY_W - 8, py + PLAY_H - 8))
        changed = changing_grabs(frames, region)
        # The reference: what the relayed bytes hold, decoded once they have all come.
        pauses = float(stream_over().get("pauses", 0))
        decoded = decoded_pictures(state["stream"], DECODED_W, DECODED_H)
        likeness, part = match_grabs(frames, state["extent"], region, decoded)
        # A sender starved on a busy machine paused the stream on the wire, where no player's
        # picture changes.
        reference = keeping_up(part, len(frames)) - int(round(pauses * GRAB_FPS))
        log("grabs: %d; the station's picture changed in %d; a player keeping up changes in %d (%d pictures "
            "decoded, %.1f s of pauses on the wire); ffplay's picture changed in %d (a figure, not judged)"
            % (len(frames), changed, reference, len(decoded), pauses, ffplay))
        log("each grab's likeness to the likest decoded picture:", " ".join("%.2f" % l for l in likeness))
        if reference < len(frames) // 4:
            raise Failure("the relayed stream's decoded pictures change in %d of %d grabs only"
                          % (reference, len(frames)))
        if likeness.max() < MATCH:
            raise Failure("no grab of the station's picture shows a picture of the relayed stream (likest %.2f)"
                          % likeness.max())
        if changed < LIVE_SHARE * reference:
            raise Failure("the station's picture changed in %d of %d grabs; a player keeping up changes in %d"
                          % (changed, len(frames), reference))

    def file_keeps_what_came():
        figures = stream_over()
        run.focus_station()
        run.xd.key("F9")
        wait_until("the recording notice", lambda: run.notice_shown(), 20)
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

