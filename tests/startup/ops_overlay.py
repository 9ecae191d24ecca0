"""Operator cases of the start-up test: what floats over the video and what the video windows
show when no frame comes.

drag_bare, drag_wm, drag_composite
    A left drag on video window 1, held: the stream's colours stay over the video area around
    the white start ring and end disc, on a bare X server, under openbox alone and with a
    compositing manager; the payload simulator receives the drag's servo speeds while it is
    held and their end after the release.
replay_pause
    A recording made by ffmpeg in the recording folder, opened through "打开录像" and its file
    dialog, played and paused: window 1 keeps the paused picture once the station has stopped
    drawing it, after the view layout is switched to top and bottom, and in full screen (F8).
"""
import json
import os
import subprocess
import time

import numpy as np

from station_startup import (Case, Failure, crop, log, picture_extent, saturated,
                             station_windows, wait_until)

# Pointer positions of a drag on window 1, relative to its start: the first position reported
# with the button held is the drag's origin (the start ring is drawn there once the pointer is
# more than 10 px away), the last one holds the end disc.
DRAG_PATH = [(4, 3), (30, 15), (120, 60), (260, 130)]


def sim_frames(run, since=0.0):
    """The frames the payload simulator has received (its JSON log), from time `since` on."""
    frames = []
    try:
        with open(run.frames_log, encoding="utf-8") as f:
            for line in f:
                try:
                    d = json.loads(line)
                except ValueError:
                    continue  # a line being written
                if d.get("t", 0) >= since:
                    frames.append(d)
    except FileNotFoundError:
        pass
    return frames


def is_speed(d):
    """A servo-speed command: in the periodic frame, or (send-once mode) a frame of its own."""
    return (d.get("kind") == "fixed" and d.get("sub") == 0x70) or (d.get("kind") == "var" and d.get("code") == 0x70
                                                                   and d.get("len") == 4)


def speed_frames(frames):
    return [d for d in frames if is_speed(d) and (d["a"] or d["b"])]


def speed_ended(frames):
    """The last speed command of `frames` is a stop, or the periodic frame carries no speed."""
    last = [d for d in frames if is_speed(d) or d.get("kind") == "fixed"][-1:]
    return bool(last) and not speed_frames(last)


def white(img):
    return img.min(axis=2) > 200


def check_drag(run):
    img = run.grab()
    e = picture_extent(img)
    if not e:
        raise Failure("no picture in window 1 before the drag")
    x0, y0, x1, y1 = e
    area_before = saturated(crop(img, x0, y0, x1 - x0, y1 - y0)).mean()
    cx, cy = (x0 + x1) // 2 - 200, (y0 + y1) // 2 - 100
    xd = run.xd
    xd.run(["xdotool", "mousemove", "--sync", str(cx), str(cy)])
    t_down = time.time()
    xd.run(["xdotool", "mousedown", "1"])
    try:
        for dx, dy in DRAG_PATH:
            xd.run(["xdotool", "mousemove", "--sync", str(cx + dx), str(cy + dy)])
        # The drag runs from where the button went down, however the moves after it come
        # (motion events that queue up are delivered as one, the last position); the pointer is
        # nudged at the end until the end disc follows it.
        ex, ey = cx + DRAG_PATH[-1][0], cy + DRAG_PATH[-1][1]
        nudge = [0]

        def ring_at(g, x, y):
            # White at 16 px from the centre in at least three of four directions.
            return sum(white(crop(g, x + ddx - 1, y + ddy - 1, 3, 3)).any()
                       for ddx, ddy in ((16, 0), (-16, 0), (0, 16), (0, -16))) >= 3

        def markers():
            nudge[0] ^= 1
            xd.run(["xdotool", "mousemove", "--sync", str(ex + nudge[0]), str(ey)])
            g = run.grab()
            origins = [(cx, cy)] if ring_at(g, cx, cy) else []
            disc = white(crop(g, ex + nudge[0] - 6, ey - 6, 12, 12)).mean()
            return (g, origins[0], ex + nudge[0]) if disc > 0.9 and origins else None
        held, (ox, oy), ex = wait_until("the start ring and end disc on the screen while the drag is held",
                                        markers, 20, 0.3)
        log("drag held from", (ox, oy), "to", (ex, ey))
        # Around the markers the stream's colours, as before the drag.
        sat = saturated(held).astype(np.float64)
        yy, xx = np.mgrid[0:held.shape[0], 0:held.shape[1]]
        away = ((xx - ox) ** 2 + (yy - oy) ** 2 > 40 ** 2) & ((xx - ex) ** 2 + (yy - ey) ** 2 > 30 ** 2)
        box = np.zeros_like(away)
        box[y0:y1, x0:x1] = True
        area_held = sat[box & away].mean()
        log("saturated share of the video area: %.2f before the drag, %.2f while held" % (area_before, area_held))
        if area_held < 0.8 * area_before:
            run.last = held
            raise Failure("while the drag is held the video area shows %.0f %% of its colours (%.0f %% before):"
                          " something hides the video around the markers" % (100 * area_held, 100 * area_before))
        speeds = wait_until("servo speeds of the drag at the payload simulator",
                            lambda: speed_frames(sim_frames(run, t_down)), 20)
        last = speeds[-1]
        if not (last["a"] > 0 and last["b"] < 0):
            raise Failure("a drag right and down sent yaw %d, pitch %d" % (last["a"], last["b"]))
    finally:
        t_up = time.time()
        xd.run(["xdotool", "mouseup", "1"])

    wait_until("the servo speed ended after the release", lambda: speed_ended(sim_frames(run, t_up)), 20)

    def gone():
        g = run.grab()
        return [g] if white(crop(g, ex - 6, ey - 6, 12, 12)).mean() < 0.5 else None
    run.last = wait_until("the markers gone after the release", gone, 20, 0.3)[0]
    log("drag: yaw %d, pitch %d while held; markers and speed gone after the release" % (last["a"], last["b"]))


# ---- replay ---------------------------------------------------------------------------------------

def make_recording(run):
    os.makedirs(run.rec, exist_ok=True)
    path = os.path.join(run.rec, "replay.mp4")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=30:duration=40", "-c:v", "libx264", "-preset", "ultrafast",
                    "-g", "30", "-pix_fmt", "yuv420p", path], check=True, timeout=300)
    return path


def hand_backs(run):
    """How many times the station has handed window 1 back to its own painting (no frame for a
    second), by its log."""
    with open(run.station.log_path, errors="replace") as f:
        return sum(1 for line in f if "no frame for a second in" in line and "videoWin1" in line)


def picture_over(run, what, fits):
    """Waits until the stream's colours cover an area (x0, y0, x1, y1) for which fits(area) holds."""
    def shown():
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)
        e = picture_extent(run.grab())
        return e if e and fits(e) else None
    e = wait_until(what, shown, 20, 0.5)
    log(what, "at", e)
    return e


def at_least(min_w, min_h):
    return lambda e: e[2] - e[0] >= min_w and e[3] - e[1] >= min_h


def check_replay_pause(run):
    path = make_recording(run)
    xd = run.xd
    wait_until("the tool bar", lambda: run.station.alive() and run.grab()[5:70].mean() > 150, 60)
    dialog = run.open_from_tool_bar("icon_openAvi2.png", "the file dialog", 300, 200)
    # The path in the file-name field, and Enter.
    run.type_in_dialog(dialog, path, "the file dialog's file name reading %r" % path)
    xd.key("Return")
    picture_over(run, "the replay drawn over window 1", at_least(1200, 700))

    def pane():
        wins = [w for w in station_windows(xd) if 230 <= w[3] <= 250 and 34 <= w[4] <= 46]
        return wins[0] if wins else None
    _, px, py, pw, ph = wait_until("the replay pane", pane, 20)
    before = hand_backs(run)
    xd.click(px + 25, py + ph // 2)  # play / pause
    # Once no frame has come for a second, the station paints window 1 itself: from then on
    # what shows is what it paints while paused.
    wait_until("window 1 handed back to the station's painting after the pause",
               lambda: hand_backs(run) > before, 30, 0.3)
    full = picture_over(run, "the paused picture in window 1", at_least(1200, 700))

    # Top and bottom: window 1 in the upper half (a new size, and uncovered by the menu).
    _, mx, my, mw, mh = run.open_from_tool_bar("show_video.png", "the view-layout menu", 80, 80)
    xd.click(mx + mw // 2, my + mh * 7 // 8)  # the fourth item
    half = picture_over(run, "the paused picture in the upper half after the layout switch",
                        lambda e: at_least(600, 300)(e) and e[3] - e[1] < 0.7 * (full[3] - full[1]))

    # Full screen: window 1 grows.
    run.focus_station()
    xd.key("F8")
    picture_over(run, "the paused picture grown in full screen",
                 lambda e: at_least(600, 300)(e) and e[3] - e[1] > half[3] - half[1] + 20)
    xd.key("Escape")
    log("paused replay keeps its picture")


def register(CASES):
    CASES["drag_bare"] = Case(lambda run: run.first_checks() + [("drag", lambda: check_drag(run))], wm=False)
    CASES["drag_wm"] = Case(lambda run: run.first_checks() + [("drag", lambda: check_drag(run))])
    CASES["drag_composite"] = Case(lambda run: run.first_checks() + [("drag", lambda: check_drag(run))],
                                   compositor=True)
    CASES["replay_pause"] = Case(lambda run: [("paused replay", lambda: check_replay_pause(run))],
                                 config={"common": {"play_video_on_start": "false"}})
