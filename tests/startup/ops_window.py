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
    A 2560 x 1440 screen at a scale factor of 2 (QT_SCALE_FACTOR): the settings dialog lies
    whole on the screen; its firmware buttons are read and clicked as in settings_small; on
    every page with controls of its own the controls at its right and bottom edges are read on
    the screen inside the dialog, scrolled into view by the wheel over the view's scroll bars.
settings_layout_en
    A 1920 x 1080 screen, in English: on the settings dialog's "General" page the layout choice
    "Split top/bottom" is read whole on the screen and ends left of the line that frames the
    encoder's box beside it (it once ran across that line), in the day theme and again in the
    night theme chosen in the page's theme box.
settings_1080
    A 1920 x 1080 screen: the settings dialog opened from the tool bar has its form's shape
    (1450 x 730 at the screen's scale factor) and lies whole on the screen; a click at
    (285, 264), where the operator's tools have always found the page list's "编码器设置",
    shows the encoder page (the words of a local web server of the test's).
"""
import time

import numpy as np

from station_startup import Case, Failure, crop, log, station_windows, wait_until
from ops_rootweb import click_text, close_station, main_window, open_settings_page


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
    # An empty part of the title strip: between the station's name and the tool bar's first
    # button, half way down the strip (looked at until the strip is painted at its new size).
    px, py = 200 + 230, 150 + 28

    def empty():
        strip = crop(run.grab(), px - 20, py - 6, 40, 12)
        return (strip.max(axis=2) < 120).mean() <= 0.05
    try:
        wait_until("an empty place in the title strip at %s" % ((px, py),), empty, 10, 0.3)
    except Failure:
        raise Failure("no empty place in the title strip at %s" % ((px, py),))
    xd = run.xd
    xd.run(["xdotool", "mousemove", "--sync", str(px), str(py)])
    xd.run(["xdotool", "mousedown", "1"])
    try:
        for dx, dy in [(10, 10), (30, 30), (90, 60), (180, 120)]:
            xd.run(["xdotool", "mousemove", "--sync", str(px + dx), str(py + dy)])
            want = (200 + dx, 150 + dy)

            def followed(tx=px + dx, ty=py + dy, want=want):
                if (geometry(run, wid) or ())[:2] == want:
                    return True
                # A hand never holds still: on a busy machine the window manager may take the
                # move over after the last motion, and goes on at the next one.
                xd.run(["xdotool", "mousemove", "--sync", str(tx + 1), str(ty)])
                xd.run(["xdotool", "mousemove", "--sync", str(tx), str(ty)])
                return False
            try:
                wait_until("the window at %s while the pointer is held at %s" % (want, (px + dx, py + dy)),
                           followed, 10, 0.1)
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
    # The upgrade-mode button asks the payload over the control link, which the station opens
    # two seconds after it starts (a busy machine later): the page is opened once it is open,
    # as an operator sees "UDP已连接" before upgrading.
    wait_until("the control link open (the status bar's \"UDP已连接\")", lambda: "UDP已连接" in run.status_words(), 60, 0.5)
    run.settings_id = open_settings_page(run, "固件升级")[0]
    win = wait_until("the settings dialog", lambda: dialog(run), 20)
    check_dialog_fits(run, win)
    _, x, y, w, h = win
    # Both buttons are read inside the dialog on the screen (scrolled into view if need be).
    # "进入固件升级模式" may break over two lines of its button: its first line is read.
    for text in ("清屏", "进入固件升级"):
        def scroll():
            # Scroll the page by the wheel over it: down and to the right.
            run.xd.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)])
            run.xd.run(["xdotool", "click", "--repeat", "3", "5"])
            run.xd.run(["xdotool", "click", "--repeat", "6", "7"])
        node = run.scroll_to_words(text, "the firmware page's %s inside the dialog on the screen" % text,
                                   scroll, win, (0, 0, w, h), 40)
        before = len(upgrade_mode_frames(run))
        run.xd.click(*node.centre())
        log("clicked", repr(node.words), "at", node.centre())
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
    # The right text says the control link's state: "控制连接关闭" until the station has opened
    # the link (two seconds after its start), then "UDP已连接" (a slow start may show either).

    def bar():
        # Not the left's "视频1已连接": the right half of the window's bottom 30 rows.
        part = (w // 2, h - 30, w - w // 2, 30)
        for text in ("控制连接", "UDP已连接"):
            for node in run.find_words(text, (0, x, y, w, h), part):
                bx, by, bw, bh = node.extents
                if x <= bx and bx + bw <= x + w and by + bh <= y + h:
                    return node
        return None
    node = wait_until("the status bar's right text whole at the window's bottom", bar, 30, 0.5)
    log("status bar says %r at %s, at the bottom of the %s window" % (node.words, node.extents, (w, h)))


# Per page (its list entry) texts in the controls at its right and bottom edges, top to bottom,
# each with the ways the view is scrolled to bring it in (to the right, down). A text found is
# the topmost of its kind: each is the only one of its kind on its page, or stands in the
# page's only row of them. The joystick page has controls only with a joystick plugged in, the
# encoder page shows the payload's web page, the version page has none.
FAR_CONTROLS = [
    ("设备管理", [("刷新", 0, 0)]),
    ("遥控器设置", [("反向", 1, 0), ("保存", 0, 1)]),
    ("OSD设置", [("保存", 0, 1)]),
    ("文件保存", [("打开文件夹", 1, 0), ("原始数据", 0, 1)]),
    ("通用设置", [("内容", 0, 1)]),
    ("指令透传", [("接收清屏", 1, 0), ("发送", 1, 1)]),
    ("固件升级", [("进入固件升级", 1, 0), ("开始", 0, 1)]),
]


def check_far_controls(run):
    """Every page's controls at its right and bottom edges are reached inside the dialog on
    the screen: read there, scrolled into view by the wheel over the view's scroll bars."""
    win = wait_until("the settings dialog", lambda: dialog(run), 20)
    check_dialog_fits(run, win)
    _, x, y, w, h = win
    sc = run.case.scale
    # The view's scroll bars run along the dialog's right and bottom edges, inside its margin
    # of 9 (at the scale factor); the page list takes the left 250.
    vbar = (x + w - int(18 * sc), y + h // 2)
    hbar = (x + w // 2 + int(125 * sc), y + h - int(18 * sc))
    view = (int(250 * sc), int(50 * sc), w - int(250 * sc), h - int(50 * sc))

    def wheel(at, button, times):
        run.xd.run(["xdotool", "mousemove", "--sync", str(at[0]), str(at[1])])
        run.xd.run(["xdotool", "click", "--repeat", str(times), str(button)])

    for page, texts in FAR_CONTROLS:
        click_text(run, win, page, "the page list's entry " + page, part=(0, 0, int(320 * sc), h))
        # From the top left of the page.
        wheel(vbar, 4, 15)
        wheel(hbar, 4, 15)
        for text, right, down in texts:
            def scroll():
                if right:
                    wheel(hbar, 5, 3)
                if down:
                    wheel(vbar, 5, 3)
            node = run.scroll_to_words(text, "%s's %s inside the view on the screen" % (page, text), scroll,
                                       win, view, 60)
            sx, sy = node.centre()
            if not (x <= sx < x + w and y <= sy < y + h and 0 <= sx < run.xd.w and 0 <= sy < run.xd.h):
                raise Failure("%s's %s at %s, outside the dialog or the screen" % (page, text, (sx, sy)))
            log("%s: %s read at" % (page, text), (sx, sy))
    return win


def scale2_checks(run):
    def started():
        wait_until("the main window", lambda: [v for v in station_windows(run.xd) if v[3] > 600], 120)
    # The firmware buttons' check opens the dialog.
    return [("main window", started), ("firmware buttons", lambda: check_firmware_buttons(run)),
            ("far controls", lambda: check_far_controls(run))]


# The form's size (its .ui), and where the operator's tools click for "编码器设置".
FORM_SIZE = (1450, 730)
ENCODER_ENTRY_AT = (285, 264)


def fixed_point_checks(run):
    from ops_rootweb import PAGE_WORDS, PageServer
    from station_startup import ocr_words
    server = PageServer()
    run.case.config.setdefault("connection", {})["payload_web_address"] = "http://127.0.0.1:%d/" % server.port

    def encoder_at_fixed_point():
        run.check_picture()
        run.focus_station()
        win = run.open_from_tool_bar("icon_settings.png", "the settings dialog", 500, 400)
        run.settings_id = win[0]
        _, x, y, w, h = win
        check_dialog_fits(run, win)
        # The form's shape at the screen's scale factor (a pixel or two of rounding).
        factor = w / FORM_SIZE[0]
        if not (1 <= factor < 1.2 and abs(h - FORM_SIZE[1] * factor) <= 2):
            raise Failure("settings dialog %d x %d, not the form's %d x %d at a scale factor"
                          % ((w, h) + FORM_SIZE))
        log("settings dialog %d x %d at (%d, %d): the form at a factor of %.3f" % (w, h, x, y, factor))
        run.xd.click(*ENCODER_ENTRY_AT)

        def words():
            # The web page's words are pixels of the page, not a widget's text.
            return ocr_words(crop(run.grab(), x, y, w, h), PAGE_WORDS)
        text = wait_until("the encoder page after the click at %s" % (ENCODER_ENTRY_AT,), words, 60, 1.0)
        log("encoder page reads", repr(text))
        run.xd.key("Escape")
        wait_until("the settings dialog to close", lambda: dialog(run) is None, 20)

    return [("encoder at a fixed point", encoder_at_fixed_point)]


def word_box(img, first, word):
    """The box (x0, y0, x1, y1) of the word holding `word` on a line tesseract reads with
    `first` in it (case ignored, blanks left out), dark on light or light on dark, or None."""
    from ops_rootweb import ocr_lines
    for invert in (False, True):
        for line, spans in ocr_lines(img, "eng", scale=2, invert=invert):
            if first.lower() not in line.lower():
                continue
            ends = [j for j, _ in spans[1:]] + [len(line)]
            for (j, box), end in zip(spans, ends):
                if word.lower() in line[j:end].lower():
                    return box
    return None


def frame_line_left_of(img, x, y0, y1, reach=40):
    """The column of a box's left frame line within `reach` left of x: the column whose pixels
    from y0 to y1 are all of one colour, and most unlike the columns two to the side."""
    best, best_diff = None, 6.0
    for c in range(x - 1, max(2, x - reach), -1):
        col = img[y0:y1, c]
        if np.ptp(col, axis=0).max() > 12:
            continue
        diff = min(np.abs(col - img[y0:y1, c - 2]).max(axis=1).mean(),
                   np.abs(col - img[y0:y1, c + 2]).max(axis=1).mean())
        if diff > best_diff:
            best, best_diff = c, diff
    return best


def check_split_beside_encoder(run):
    run.focus_station()
    win = run.open_from_tool_bar("icon_settings.png", "the settings dialog", 500, 400)
    run.settings_id = win[0]
    _, x, y, w, h = win
    check_dialog_fits(run, win)
    click_text(run, win, "General", "the page list's entry General", part=(0, 0, 320, h))

    def judge(theme):
        def read():
            img = crop(run.grab(), x, y, w, h)
            split = word_box(img, "Split", "bottom")
            encoding = word_box(img, "Encoding", "Encoding")
            if not split or not encoding:
                return None
            line = frame_line_left_of(img, encoding[0], encoding[1], encoding[3] + 20)
            return (split, encoding, line) if line is not None else None
        split, encoding, line = wait_until("'Split top/bottom' and the encoder box's 'Encoding:' on the General page",
                                           read, 60, 1.0)
        log("%s theme: 'Split top/bottom' ends at x %d, the encoder box's line at x %d ('Encoding:' at %d)"
            % (theme, split[2], line, encoding[0]))
        if not split[2] < line - 1:
            raise Failure("%s theme: 'Split top/bottom' reaches x %d, across the encoder box's frame line at x %d"
                          % (theme, split[2], line))

    judge("day")
    # The night theme, chosen in the theme box as the operator does (its list is a window of
    # its own: the keys go to it once it is open).
    before = {v[0] for v in station_windows(run.xd)}
    click_text(run, win, "Day", "the theme box", part=(300, 0, w - 300, h))
    wait_until("the theme box's list", lambda: {v[0] for v in station_windows(run.xd)} - before, 20)
    run.xd.key("Down")
    run.xd.key("Return")
    wait_until("the night theme on the settings dialog", lambda: crop(run.grab(), x, y, w, h).mean() < 110, 20)
    judge("night")
    run.xd.key("Escape")
    wait_until("the settings dialog to close", lambda: dialog(run) is None, 20)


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
    CASES["settings_esc"] = Case(lambda run: [
        ("main window fits", lambda: check_main_window_fits(run)),
        ("firmware buttons", lambda: check_firmware_buttons(run)),
        ("theme after Esc", lambda: check_theme_kept_after_esc(run))], screen=(1366, 768))
    CASES["settings_scale2"] = Case(scale2_checks, screen=(2560, 1440), scale=2)
    CASES["settings_1080"] = Case(fixed_point_checks)
    CASES["settings_layout_en"] = Case(lambda run: [("split beside the encoder box",
                                                     lambda: check_split_beside_encoder(run))], language=1)
