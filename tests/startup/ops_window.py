"""Operator cases of the main window and the settings dialog on the screen.

title_drag, title_drag_bare
    The main window restored from its maximised start by its title strip's restore button
    (a smaller window, not the full screen), put at 1200 x 800 at (200, 150), and dragged by
    an empty part of its title strip, under openbox and on a bare X server: at every step of
    the drag and after the release the window's top-left corner is its place at the press
    plus the pointer's way, so the grab point stays under the pointer.
settings_small
    A 1366 x 768 screen: the settings dialog lies whole on the screen; on its firmware page
    "清屏" and "进入固件升级模式" are read on the screen and clicked (the latter sends the
    payload its upgrade-mode frame, "系统" with the main board's upgrade); the night theme chosen on "通用设置" and the dialog
    closed with Esc; the station closed by its title bar writes "theme=1".
window_720
    A 1280 x 720 screen (Xvfb gives it 100 dots per inch, a scale factor of 1.04): the
    maximised main window lies whole on the screen, its status bar's texts read at its bottom.
settings_scale2
    A 2560 x 1440 screen at a scale factor of 2: the settings dialog lies whole on the screen,
    and its firmware buttons are clicked.
"""
import os
import time

import numpy as np

from station_startup import Case, Failure, crop, log, station_windows, wait_until
from ops_rootweb import click_text, close_station, find_text, main_window, open_settings_page


def geometry(run, wid):
    wins = [w for w in station_windows(run.xd) if w[0] == wid]
    return wins[0][1:] if wins else None


def title_buttons(run):
    """Centres of the glyph groups at the right end of the main window's title strip, left to
    right (minimise, maximise/restore, close)."""
    _, x, y, w, h = main_window(run)
    strip = crop(run.grab(), x + w - 240, y, 240, 44)
    ink = (strip.max(axis=2) < 120).any(axis=0)
    groups, start = [], None
    for i, on in enumerate(list(ink) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            groups.append((start, i))
            start = None
    # Glyphs a few pixels apart belong to one button.
    merged = []
    for g in groups:
        if merged and g[0] - merged[-1][1] <= 3:
            merged[-1] = (merged[-1][0], g[1])
        else:
            merged.append(g)
    if len(merged) < 3:
        raise Failure("title strip buttons not found (glyph groups %s)" % merged)
    return [(x + w - 240 + (a + b) // 2, y + 22) for a, b in merged[-3:]]


def restore_normal(run):
    """The restore button of the maximised window makes it a normal window smaller than the
    work area; the window is then put at 1200 x 800 at (200, 150) through X."""
    run.check_picture()
    wid, x, y, w, h = main_window(run)
    _, restore, _ = title_buttons(run)
    run.xd.click(*restore)

    def smaller():
        g = geometry(run, wid)
        return g if g and g[2] < w - 50 and g[3] < h - 50 else None
    g = wait_until("a smaller window after the restore button", smaller, 20)
    log("restored from", (x, y, w, h), "to", g)
    run.xd.run(["xdotool", "windowsize", str(wid), "1200", "800"])
    run.xd.run(["xdotool", "windowmove", str(wid), "200", "150"])
    wait_until("the window at 1200 x 800 at (200, 150)",
               lambda: geometry(run, wid) == (200, 150, 1200, 800), 20)
    return wid


def check_title_drag(run):
    wid = restore_normal(run)
    time.sleep(0.5)  # the title strip paints at its new size
    # An empty part of the title strip: between the station's name and the tool bar's first
    # button, half way down the strip.
    px, py = 200 + 230, 150 + 28
    img = run.grab()
    strip = crop(img, px - 20, py - 6, 40, 12)
    if (strip.max(axis=2) < 120).mean() > 0.05:
        raise Failure("no empty place in the title strip at %s" % ((px, py),))
    xd = run.xd
    xd.run(["xdotool", "mousemove", "--sync", str(px), str(py)])
    xd.run(["xdotool", "mousedown", "1"])
    try:
        for dx, dy in [(10, 10), (30, 30), (90, 60), (180, 120)]:
            xd.run(["xdotool", "mousemove", "--sync", str(px + dx), str(py + dy)])
            want = (200 + dx, 150 + dy)
            try:
                wait_until("the window at %s while the pointer is held at %s" % (want, (px + dx, py + dy)),
                           lambda: (geometry(run, wid) or ())[:2] == want, 10, 0.1)
            except Failure as e:
                run.grab()
                raise Failure("%s; it is at %s" % (e, geometry(run, wid)))
        log("the window followed the held pointer to", geometry(run, wid))
    finally:
        xd.run(["xdotool", "mouseup", "1"])
    want = (380, 270)
    time.sleep(0.3)
    wait_until("the window to stay at %s after the release" % (want,), lambda: (geometry(run, wid) or ())[:2] == want, 10)
    run.grab()
    log("released: window at", geometry(run, wid))


def dialog(run):
    """The settings dialog as X sees it now: the window that the tool-bar button opened (the
    station has other large windows over its main window: the floating holders)."""
    wid = getattr(run, "settings_id", None)
    g = geometry(run, wid) if wid else None
    return (wid,) + tuple(g) if g else None


def check_dialog_fits(run, win):
    _, x, y, w, h = win
    sw, sh = run.xd.w, run.xd.h
    if x < 0 or y < 0 or x + w > sw or y + h > sh:
        raise Failure("settings dialog at %s, not whole on the %d x %d screen" % ((x, y, w, h), sw, sh))
    log("settings dialog whole on the screen at", (x, y, w, h))


def upgrade_mode_frames(run):
    from ops_overlay import sim_frames
    return [d for d in sim_frames(run) if d.get("kind") == "var" and d.get("code") == 0x39
            and d.get("data", "")[:2] == "05"]


def check_firmware_buttons(run):
    run.settings_id = open_settings_page(run, "固件升级")[0]
    win = wait_until("the settings dialog", lambda: dialog(run), 20)
    check_dialog_fits(run, win)
    _, x, y, w, h = win
    # Both buttons are read inside the dialog on the screen (scrolled into view if need be).
    # "进入固件升级模式" may break over two lines of its button: its first line is read.
    for text in ("清屏", "进入固件升级"):
        def visible():
            img = run.grab()
            at = find_text(crop(img, x, y, w, h), text)
            if at:
                return at
            # Scroll the page by the wheel over it: down and to the right.
            run.xd.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)])
            run.xd.run(["xdotool", "click", "--repeat", "3", "5"])
            run.xd.run(["xdotool", "click", "--repeat", "6", "7"])
            return None
        bx, by = wait_until("the firmware page's %s on the screen" % text, visible, 40, 0.5)
        if not (0 <= x + bx < run.xd.w and 0 <= y + by < run.xd.h):
            raise Failure("%s at %s, off the screen" % (text, (x + bx, y + by)))
        before = len(upgrade_mode_frames(run))
        run.xd.click(x + bx, y + by)
        log("clicked", text, "at", (x + bx, y + by))
        if text == "进入固件升级":
            wait_until("the payload to receive the upgrade-mode frame",
                       lambda: len(upgrade_mode_frames(run)) > before, 20)
            log("the payload received the upgrade-mode frame")
    return win


def check_theme_kept_after_esc(run):
    win = wait_until("the settings dialog", lambda: dialog(run), 5)
    click_text(run, win, "通用设置", "the page list's entry 通用设置", part=(0, 0, 320, win[4]))
    # The theme box's list is a window of its own: the keys go to it once it is open.
    before = {v[0] for v in station_windows(run.xd)}
    click_text(run, win, "白天", "the theme box", part=(300, 0, win[3] - 300, win[4]))
    wait_until("the theme box's list", lambda: {v[0] for v in station_windows(run.xd)} - before, 20)
    run.xd.key("Down")
    run.xd.key("Return")

    def dark():
        # The night theme darkens the main window's tool bar.
        _, mx, my, mw, mh = main_window(run)
        return crop(run.grab(), mx, my + 50, mw, 30).mean() < 110
    wait_until("the night theme on the main window", dark, 20)
    wait_until("the theme box's list to close", lambda: not {v[0] for v in station_windows(run.xd)} - before, 20)
    # The keyboard is still the dialog's, as the operator left it: Esc closes it.
    run.xd.key("Escape")
    wait_until("the settings dialog to close with Esc", lambda: dialog(run) is None, 20)
    close_station(run)
    with open(run.station.cfg, encoding="utf-8", errors="replace") as f:
        lines = [l.strip() for l in f]
    if "theme=1" not in lines:
        raise Failure("appCfg.ini keeps %s after Esc" % [l for l in lines if l.startswith("theme=")])
    log("appCfg.ini: theme=1")


def check_main_window_fits(run):
    def fits():
        wins = station_windows(run.xd)
        if not wins:
            return None
        _, x, y, w, h = max(wins, key=lambda v: v[3] * v[4])
        return (x, y, w, h) if w > 600 and x >= 0 and y >= 0 and x + w <= run.xd.w and y + h <= run.xd.h else None
    g = wait_until("the main window whole on the screen", fits, 120)
    log("main window whole on the screen at", g)


def check_status_bar_whole(run):
    _, x, y, w, h = main_window(run)
    bar = lambda: find_text(crop(run.grab(), x, y + h - 30, w, 30), "控制连接")
    wait_until("the status bar's right text whole at the window's bottom", bar, 30, 1.0)
    log("status bar read at the bottom of the", (w, h), "window")


def scale2_checks(run):
    # The factor reaches the station through the display's environment.
    os.environ["QT_SCALE_FACTOR"] = "2"
    def started():
        wait_until("the main window", lambda: [v for v in station_windows(run.xd) if v[3] > 600], 120)
    return [("main window", started), ("firmware buttons", lambda: check_firmware_buttons(run))]


def register(CASES):
    drag = lambda run: [("title drag", lambda: check_title_drag(run))]
    CASES["title_drag"] = Case(drag)
    CASES["title_drag_bare"] = Case(drag, wm=False)
    CASES["settings_small"] = Case(lambda run: [
        ("main window fits", lambda: check_main_window_fits(run)),
        ("firmware buttons", lambda: check_firmware_buttons(run))], screen=(1366, 768))
    CASES["window_720"] = Case(lambda run: [
        ("main window fits", lambda: check_main_window_fits(run)),
        ("status bar", lambda: check_status_bar_whole(run))], screen=(1280, 720))
    # Not yet in the CTest list: at scale 2 the tool bar's icons are larger than find_icon looks
    # for.
    CASES["settings_esc"] = Case(lambda run: [
        ("main window fits", lambda: check_main_window_fits(run)),
        ("firmware buttons", lambda: check_firmware_buttons(run)),
        ("theme after Esc", lambda: check_theme_kept_after_esc(run))], screen=(1366, 768))
    CASES["settings_scale2"] = Case(scale2_checks, screen=(2560, 1440))
