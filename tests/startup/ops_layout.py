"""Operator cases of the station's layout on a small screen (a 1366 x 768 field laptop).

small_screen: the station maximized on a 1366 x 768 screen, in English. Through X only: the
view-layout button is found on the tool bar by its icon, its menu opens and "side by side" is
chosen (window 1's picture moves into the left half); the control pane is opened with its edge
button, its scroll bar is dragged to the bottom, and the lowest rows of the infrared group and
the laser group below it are read on the screen.
narrow_screen: the station maximized on a 1024 x 768 screen (narrower than the title strip at its
largest icons): every button of the strip's two tool bars is found whole on the screen by its
icon, left to right in the bars' order (a bar too narrow for its buttons hides the last ones
behind its extension arrow).
"""
import os

import numpy as np

from station_startup import Case, Failure, crop, find_icon, log, ocr, picture_extent, \
    station_windows, wait_until

SCREEN = (1366, 768)
NARROW_SCREEN = (1024, 768)
# The title strip's tool-bar buttons by their icons, left to right: the main tool bar (its last
# button opens the view-layout menu), then the second bar.
TITLE_BAR_ICONS = ("icon_settings_connect", "icon_settings", "icon_singleSnap", "icon_record", "map",
                   "show_video", "icon_openAvi2", "icon_chart", "icon_telemetry_info", "icon_sei")


def wait_picture(run, what, accept, timeout=90):
    def seen():
        if not run.station.alive():
            raise Failure("the station ended (log: %s)" % run.station.log_path)
        e = picture_extent(run.grab())
        return e if e and accept(e) else None
    return wait_until(what, seen, timeout, 0.5)


def check_layout_menu(run):
    """The view-layout menu opens from its tool-bar button and its "side by side" item puts
    window 1 into the left half of the video area."""
    w = run.xd.w
    e = wait_picture(run, "the stream over the whole video area", lambda e: e[2] - e[0] >= 0.8 * w)
    log("picture at", e)
    x, y = find_icon(run.grab(), os.path.join(run.args.bin, "res", "show_video.png"), 0, 70)
    before = {win[0] for win in station_windows(run.xd)}
    run.xd.click(x, y)

    def menu():
        new = [win for win in station_windows(run.xd)
               if win[0] not in before and win[3] > 80 and 80 < win[4] < 400]
        return new[0] if new else None
    _, mx, my, mw, mh = wait_until("the view-layout menu", menu, 30)
    log("view-layout menu at", (mx, my, mw, mh))
    # The menu paints after it is mapped: its items are read before one is clicked. A popup
    # menu is no child of the application on the accessibility bus: its words are read from
    # the screen, at several scales until they come.
    def items():
        img = crop(run.grab(), mx, my, mw, mh)
        for scale in (3, 2, 4):
            t = ocr(img, scale=scale)
            if "side" in t.lower():
                return t
        return None
    text = wait_until("the view-layout menu's items painted", items, 30, 0.3)
    log("view-layout menu reads:", " ".join(text.split()))
    # Four items of equal height: window 1, window 2, side by side, one above the other.
    run.xd.click(mx + mw // 2, my + (mh * 5) // 8)
    e = wait_picture(run, "window 1's picture in the left half (side by side)",
                     lambda e: e[2] <= w * 0.56 and e[2] - e[0] >= w * 0.3)
    log("side by side: picture at", e)


def check_title_strip(run):
    """Every tool-bar button of the title strip is on the screen, whole (its icon matches) and in
    its place: left to right in the bars' order, inside the screen's width."""
    w = run.xd.w
    last = []

    def look():
        img = run.grab()
        found = []
        for name in TITLE_BAR_ICONS:
            try:
                found.append((name,) + find_icon(img, os.path.join(run.args.bin, "res", name + ".png"), 0, 56))
            except Failure as e:
                last[:] = [str(e)]
                return None
        xs = [x for _, x, _ in found]
        if xs != sorted(xs) or len(set(xs)) != len(xs) or xs[0] < 12 or xs[-1] > w - 12:
            last[:] = ["buttons out of order or off the screen: %s" % found]
            return None
        return found
    try:
        found = wait_until("every tool-bar button of the title strip", look, 20, 0.5)
    except Failure as e:
        raise Failure("%s (%s)" % (e, last[0] if last else "no look"))
    log("title strip buttons at", [(n, x) for n, x, _ in found])


def scroll_bar_handle(img, x0, x1, y0, y1):
    """Rows (top, bottom) of the scroll bar's handle in the columns x0..x1: the longest run of
    rows of the handle's grey-blue, or None."""
    band = img[y0:y1, x0:x1]
    grey = (np.abs(band - np.array([188, 198, 210])).max(axis=2) < 24).mean(axis=1) > 0.3
    best, start = None, None
    for i, on in enumerate(list(grey) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if best is None or i - start > best[1] - best[0]:
                best = (start, i)
            start = None
    if best is None or best[1] - best[0] < 20:
        return None
    return y0 + best[0], y0 + best[1]


def open_control_pane(run):
    """Opens the control pane with its edge button; returns the pane's left edge."""
    _, x, y, ww, hh = run.edges["right"]
    run.xd.click(x + ww // 2, y + hh // 2)

    def pane_left():
        # The control-pane button moves to the pane's left edge.
        btn = [win for win in station_windows(run.xd) if 16 <= win[3] <= 26 and 34 <= win[4] <= 48
               and win[1] > run.xd.w // 3]
        return btn[0][1] + btn[0][3] if btn and btn[0][1] + btn[0][3] < run.xd.w - 300 else None
    return wait_until("the control pane", pane_left, 30)


def check_control_pane_bottom(run):
    """The control pane opens and scrolls to its bottom by its scroll bar: the infrared group's
    last row and the laser group below it are on the screen."""
    left = open_control_pane(run)
    top, bottom = 60, run.xd.h - 25  # below the title strip, above the status bar
    bar_x0, bar_x1 = run.xd.w - 14, run.xd.w - 1

    handle = wait_until("the control pane's scroll bar",
                        lambda: scroll_bar_handle(run.grab(), bar_x0, bar_x1, top, bottom), 20)
    log("control pane from x", left, "scroll bar handle at rows", handle)
    hx, hy = (bar_x0 + bar_x1) // 2, (handle[0] + handle[1]) // 2
    run.xd.run(["xdotool", "mousemove", "--sync", str(hx), str(hy)])
    run.xd.run(["xdotool", "mousedown", "1"])
    for step in range(1, 11):
        run.xd.run(["xdotool", "mousemove", "--sync", str(hx), str(hy + (bottom - hy) * step // 10)])
    run.xd.run(["xdotool", "mouseup", "1"])

    wanted = ("Shutter", "Palette", "Laser", "Stop ranging")
    # One thread for the OCR: on a loaded machine tesseract's thread pool can take minutes.
    os.environ.setdefault("OMP_THREAD_LIMIT", "1")

    def read():
        h = scroll_bar_handle(run.grab(), bar_x0, bar_x1, top, bottom)
        if not h or h[1] < bottom - 12:
            return None
        # The lowest 260 rows of the pane: the infrared group's last rows and the laser group
        # (the widgets that say the words, on the accessibility bus).
        found = [t for t in wanted
                 if run.find_words(t, None, (left, bottom - 260, run.xd.w - left - 16, 260))]
        return found if len(found) == len(wanted) else None
    found = wait_until("the bottom of the control pane (%s)" % ", ".join(wanted), read, 30, 1.0)
    log("control pane bottom reads", found)


def register(CASES):
    CASES["small_screen"] = Case(lambda run: [
        ("edge buttons", run.edge_buttons),
        ("layout menu", lambda: check_layout_menu(run)),
        ("control pane bottom", run.needs_edges(lambda: check_control_pane_bottom(run)))],
        screen=SCREEN, language=1)
    CASES["narrow_screen"] = Case(lambda run: [
        ("edge buttons", run.edge_buttons),
        ("title strip", lambda: check_title_strip(run))], screen=NARROW_SCREEN, language=1)
