"""Operator cases of the two video windows, each as the other, on the shipped station (see
station_startup.py).

record_rtsp_away_both: the windows side by side play the two RTSP cameras of one server (window 1
    connected at start-up, window 2 by the operator in the connection panel) and record (F9);
    the server goes away for 20 s and comes back on the same port. Each window's tip must say
    that it waits for its video, both pictures come back by themselves, each window's recording
    go on into a new file, and F9's notice name every file of both windows; every file plays and
    keeps true time. The files are logged beside `ffmpeg -c copy` of each camera's stream.
window_no_picture: window 1's UDP port receives nothing. The status bar must say that video 1
    waits for its pictures, not that it is connected; F9 makes window 1's tip say that no
    picture has come yet while the status bar does not say that it records; once the stream
    comes the status bar says connected and recording, and F9's notice names the file.
"""
import os
import socket
import subprocess
import sys
import time

from station_startup import (PEERS, SLOW, Case, Failure, free_port, log, picture_extent, saturated,
                             station_windows, wait_until)
from ops_record import flat, recordings, says, status_bar_text, tip_windows, window1_tip_words
from ops_reopen import (HANDSHAKE, OPEN_LIMIT_US, OPENING, WATCHDOG_PERIOD, RtspCopy, RtspServer, files_keep_true_time,
                        stop_notice_names)

sys.path.insert(0, PEERS)
import packet_check  # noqa: E402  (beside the other peers)


def main_window(run):
    wins = [w for w in station_windows(run.xd) if w[3] >= run.xd.w * 0.8 and w[4] >= run.xd.h * 0.8]
    return wins[0] if wins else None


def pictures_side_by_side(run):
    """(left, right) picture extents of the two video windows side by side, or None: two areas
    of the stream's colours, each of a good size, one beside the other."""
    img = run.grab()
    sat = saturated(img)
    cols = sat.mean(axis=0) > 0.15
    # Runs of picture columns: the two windows.
    runs, start = [], None
    for x, on in enumerate(list(cols) + [False]):
        if on and start is None:
            start = x
        elif not on and start is not None:
            if x - start >= 300:
                runs.append((start, x))
            start = None
    if len(runs) < 2:
        return None
    out = []
    for x0, x1 in runs[:2]:
        e = picture_extent(img[:, x0:x1])
        if not e or e[3] - e[1] < 150:
            return None
        out.append((x0 + e[0], e[1], x0 + e[2], e[3]))
    return tuple(out)


def wait_both_pictures(run, what, timeout=60):
    def both():
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)
        return pictures_side_by_side(run)
    got = wait_until(what, both, timeout, 0.5)
    log(what + ":", got)
    return got


def connect_window2(run):
    """The operator opens the connection panel from the tool bar, presses the button at the right
    end of the address row under "显示窗口2" ("连接") and closes the panel."""
    panel = run.open_from_tool_bar("icon_settings_connect.png", "the connection panel", 600, 400)
    log("connection panel", panel[1:])
    _, px, py, pw, ph = panel

    def button():
        # On the accessibility bus: the label "显示窗口2：", the address row's "端口" below it, and
        # the push button at that row's right end.
        from station_startup import norm_words
        node = run.a11y_window(panel)
        if node is None:
            return None
        nodes = [n for n in run.reader.nodes(node) if n.extents and n.extents[2] > 0]
        label = sorted((n for n in nodes if norm_words(n.words or "").startswith("显示窗口2")),
                       key=lambda n: n.extents[1])
        if not label:
            return None
        ports = sorted((n for n in nodes if n.role == "label" and norm_words(n.name) == "端口"
                        and n.extents[1] > label[0].extents[1]), key=lambda n: n.extents[1])
        if not ports:
            return None
        port = ports[0]
        mid = port.extents[1] + port.extents[3] // 2
        row = [n for n in nodes if n.role == "push button" and n.extents[0] > port.extents[0]
               and n.extents[1] <= mid < n.extents[1] + n.extents[3]]
        if not row:
            return None
        end = max(row, key=lambda n: n.extents[0])
        log("window 2's row: %r at %s, its button %r" % (port.name, port.extents, end.name))
        return end.centre()
    x, y = wait_until("window 2's connect button in the panel", button, 30, 0.5)
    run.xd.click(x, y)
    log("pressed window 2's connect at", (x, y))
    run.xd.key("Escape")
    wait_until("the connection panel closed",
               lambda: panel[0] not in [w[0] for w in station_windows(run.xd)], 20)


# ---- both windows on RTSP, the camera server away for 20 s ------------------------------------

def rtsp_away_both_checks(run, away=20):
    server = RtspServer(free_port(socket.SOCK_STREAM), run.work)
    server.start()  # before the station: its auto-connect finds the camera
    url = "rtsp://127.0.0.1:%d/live/track%%d" % server.port
    run.case.config = {"common": {"video_display_mode": "2"},
                       "connection": {"video1_play_address": url % 0, "video2_play_address": url % 1},
                       "system_function": {"video_type": "0"},
                       "decode": {"av_dict_set": "timeout=%d" % OPEN_LIMIT_US}}
    state = {"copies": []}

    def copy_streams():
        for track in (0, 1):
            n = len(state["copies"])
            state["copies"].append((track, RtspCopy(url % track, os.path.join(run.work, "copy%d.mp4" % n))))

    def both_play():
        # Window 1 plays (connected at start-up) before the operator turns to window 2.
        wait_until("window 1's picture", lambda: picture_extent(run.grab()), 60, 0.5)
        connect_window2(run)
        wait_both_pictures(run, "both windows' pictures")

    def record_then_away():
        run.focus_station()
        run.xd.key("F9")
        state["t_f9"] = time.monotonic()
        copy_streams()
        wait_until("a recording file with pictures of each window",
                   lambda: len([f for f in recordings(run) if os.path.getsize(f) > 200000]) >= 2, 60)
        state["first"] = recordings(run)
        log("recording into", [os.path.basename(f) for f in state["first"]])
        server.stop()
        t0 = state["t_gone"] = time.monotonic()
        log("RTSP server stopped")
        try:
            def waiting_tips():
                tips = tip_windows(run)
                if len(tips) < 2:
                    return None
                texts = [t or "" for t in run.shown_words(tips)]
                return texts if all("等待" in flat(t) for t in texts) else None
            texts = wait_until("the tips of both windows saying that they wait for the video", waiting_tips, 40, 0.3)
            log("tips while the camera is away read:", [" ".join(t.split()) for t in texts])
            status = status_bar_text(run)
            log("status bar while the camera is away:", " ".join(status.split()))
            if "已连接" in flat(status):
                raise Failure("the status bar says connected while the camera is away: %r" % status)
            time.sleep(max(0.0, away - (time.monotonic() - t0)))
        finally:
            server.start()  # same port; what follows is judged whatever was seen
            state["t_back"] = time.monotonic()
            log("RTSP server back after %.1f s" % (time.monotonic() - t0))

    def pictures_back():
        server.judge(wait_both_pictures, run, "both windows' pictures back", 90)
        copy_streams()  # each camera's new session has its pictures: the copies may join them

    def records_on():
        first = state.get("first", [])
        new = wait_until("each window recording on into a new file",
                         lambda: (lambda n: n if len(n) >= 2 else None)(
                             [f for f in recordings(run) if f not in first and os.path.getsize(f) > 100000]), 90, 0.5)
        log("recordings go on into", [os.path.basename(f) for f in new])
        time.sleep(2)
        files = recordings(run)
        state["files"] = files
        if len([f for f in files if f in first]) < 2 or len(files) < 4:
            raise Failure("%d recordings, not two before the break and two after: %s" % (len(files), files))
        status = status_bar_text(run)
        log("status bar before F9:", " ".join(status.split()))
        if "视频1录制" not in flat(status) or "视频2录制" not in flat(status):
            raise Failure("the status bar does not say that both windows record: %r" % status)

        def stopped():
            state["wall"] = time.monotonic() - state["t_f9"]
            for _, c in state["copies"]:
                c.stop()  # the copies end with the recording
        stop_notice_names(run, files, stopped)

    def files_play():
        if "t_back" not in state:
            raise Failure("the camera never went away")
        # A break of the camera's measured absence, the watchdog's next tick after its return,
        # the new session's handshake and an opening.
        gaps = state["t_back"] - state["t_gone"] + WATCHDOG_PERIOD + HANDSHAKE + OPENING
        got = files_keep_true_time(state.get("files", []), gaps, 4)
        # Beside `ffmpeg -c copy` of each camera over much the same time (the copy of the
        # camera's return starts once both windows show it again), for the log only.
        for track in (0, 1):
            copies = [packet_check.facts(c.path, 25) for t, c in state["copies"] if t == track and os.path.exists(c.path)]
            log("ffmpeg -c copy of track%d: %d frames, %.2f s in %d files" % (
                track, sum(c["frames"] for c in copies), sum(c["span"] for c in copies), len(copies)))
        frames = sum(n for n, _, _ in got.values())
        log("files of both windows: %d frames, %.2f s" % (frames, sum(s for _, s, _ in got.values())))
        # Each window's files hold the recording's time but the camera's absence and what the
        # reopen takes after its return (up to a watchdog period, the opening, the first key
        # frame); the first file begins at a key frame too.
        wall = state.get("wall", 0.0)
        lost = 6 + 3 * SLOW + 1 + SLOW
        if not 2 * (wall - away - lost) * 25 <= frames <= 2 * (wall * 25 + 25):
            raise Failure("the files hold %d frames of two windows recording %.1f s with the camera away %d s" % (
                frames, wall, away))

    return [("both pictures", both_play), ("record, camera away %d s" % away, record_then_away),
            ("pictures back", pictures_back), ("records on", records_on), ("files play", files_play)]


# ---- a window whose port receives nothing -------------------------------------------------------

def no_picture_checks(run):
    quiet = free_port()  # nobody sends here (the usual sender sends to another port)
    run.case.config = {"connection": {"video1_port": str(quiet)}}

    def status_says(what, ok):
        seen = {}

        def look():
            text = status_bar_text(run)
            seen["text"] = text
            return text if ok(flat(text)) else None
        try:
            text = wait_until(what, look, 60, 0.5)
        except Failure:
            raise Failure("%s: the status bar reads %r" % (what, seen.get("text")))
        log("status bar reads:", " ".join(text.split()))

    def waits_for_pictures():
        # Connected at start-up: the button would close it, yet no picture has come.
        status_says("the status bar saying that video 1 waits for its pictures",
                    lambda t: says("视频1等待图像", t) and "已连接" not in t.replace("UDP已连接", ""))

    def f9_without_pictures():
        run.focus_station()
        run.xd.key("F9")

        def tip_says():
            text = window1_tip_words(run)
            return text if says("尚未收到图像", text) else None
        text = wait_until("window 1's tip saying that no picture has come yet", tip_says, 40, 0.3)
        log("tip reads:", " ".join(text.split()))
        status_says("the status bar not saying that video 1 records",
                    lambda t: says("视频1等待图像", t) and "录制" not in t)

    def pictures_come():
        sender = subprocess.Popen(["bash", os.path.join(PEERS, "stream_sender.sh"), "live", "ts", str(quiet), "600",
                                   "1280x720", "30"], env=run.xd.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run.peers.procs.append(sender)
        run.check_picture()
        status_says("the status bar saying that video 1 is connected and records",
                    lambda t: "视频1已连接" in t and "视频1录制" in t)
        wait_until("a recording file with pictures",
                   lambda: [f for f in recordings(run) if os.path.getsize(f) > 200000], 60)
        stop_notice_names(run, [f for f in recordings(run) if os.path.getsize(f) > 200000])

    return [("waits for pictures", waits_for_pictures), ("F9 without pictures", f9_without_pictures),
            ("pictures come", pictures_come)]


def register(CASES):
    CASES["record_rtsp_away_both"] = Case(rtsp_away_both_checks)
    CASES["window_no_picture"] = Case(no_picture_checks)
