"""Operator case of the control pane through window changes.

ctrl_page_resize
    The control pane opened on the maximised start and both its pages seen (the side tabs
    "扩展控制" and back to "控制"); the window restored by its title strip's button, made as tall
    as the screen and 1400 px wide through X, its right edge dragged 500 px in, minimised and
    brought back, its left edge dragged 50 px in, maximised and restored by the title strip's
    button. After each step the control page lies whole in the window or shows its scroll bar:
    the right border of its group boxes is on the screen, left of the window's right edge.
"""

from station_startup import Case, Failure, log, station_windows, wait_until
from ops_window import geometry, title_buttons


def side_tabs(run):
    """The side tabs' holder (id, x, y, w, h): a narrow tall window of the station."""
    wins = [w for w in station_windows(run.xd) if 14 <= w[3] <= 30 and 150 <= w[4] <= 260]
    return wins[0] if wins else None


def open_pane(run):
    _, x, y, ww, hh = run.edges["right"]
    run.xd.click(x + ww // 2, y + hh // 2)
    # The holder stands at the screen's right edge until the pane has opened beside it.
    def beside_pane():
        tabs = side_tabs(run)
        return tabs if tabs and tabs[1] < run.xd.w - 200 else None
    tabs = wait_until("the control pane's side tabs beside the open pane", beside_pane, 30)
    # "扩展控制" in the lower part of the holder, "控制" in the upper part. Each page is seen
    # by a group of its own on the accessibility bus ("地理联动", "检测跟踪"); a click that a
    # busy station lost is made again.
    _, tx, ty, tw, th = tabs

    def show(y, words, what):
        run.xd.click(tx + tw // 2, y)

        def shown():
            if run.find_words(words):
                return True
            run.xd.click(tx + tw // 2, y)
            return None
        wait_until(what, shown, 30, 1.0)
    show(ty + th * 3 // 4, "地理联动", "the extended control page (its group 地理联动) after its side tab")
    show(ty + th // 5, "检测跟踪", "the control page (its group 检测跟踪) after its side tab")
    log("control pane open, both pages seen")


def border_columns(img, x0, x1, y0, y1):
    """Columns (from x0) of the screen band x0..x1, y0..y1 where a vertical line a little darker
    than both its neighbours runs down most of the band's rows: on the control page, the right
    border of its stacked group boxes."""
    band = img[y0:y1, x0:x1].mean(axis=2)
    left, mid, right = band[:, :-2], band[:, 1:-1], band[:, 2:]
    line = (mid < left - 6) & (mid < right - 6)
    share = line.mean(axis=0)
    return [i + 1 for i, s in enumerate(share) if s > 0.5]


def check_page_whole(run, wid, what):
    """The control page's right end is on the screen: a group-box border runs down the page a
    few pixels left of the window's right edge (or of the scroll bar there)."""
    seen = {}

    def whole():
        g = geometry(run, wid)
        if not g:
            return None
        x, y, w, h = g
        img = run.grab()
        # The page's right 40 columns, below the title strip and above the status bar.
        x0 = x + w - 40
        lines = border_columns(img, x0, x + w, y + 120, y + h - 60)
        seen["why"] = "window %s, vertical lines at %s of its right 40 columns" % ((x, y, w, h), lines)
        # The box border and the window's edge: 4 or more columns of page (and scroll bar)
        # between them.
        return [c for c in lines if c <= 36] or None
    try:
        lines = wait_until("the control page whole or scrolled after %s" % what, whole, 20, 0.5)
    except Failure as e:
        raise Failure("%s (%s)" % (e, seen.get("why")))
    log("after", what, "the page's right border at columns", lines, "of the window's right 40")


def drag_edge(run, wid, side, dx):
    x, y, w, h = geometry(run, wid)
    px = x + w - 2 if side == "right" else x + 1
    py = y + h * 2 // 3  # below the status pane's edge button, a window of its own at the left edge
    xd = run.xd
    xd.run(["xdotool", "mousemove", "--sync", str(px), str(py)])
    xd.run(["xdotool", "mousedown", "1"])
    try:
        for s in range(1, 11):
            xd.run(["xdotool", "mousemove", "--sync", str(px + dx * s // 10), str(py)])
    finally:
        xd.run(["xdotool", "mouseup", "1"])
    want = w - abs(dx)
    return wait_until("the window %d px wide after the %s edge drag" % (want, side),
                      lambda: (geometry(run, wid) or (0, 0, 0, 0))[2] == want and geometry(run, wid), 20)


def check_resizes(run):
    open_pane(run)
    wid = max(station_windows(run.xd), key=lambda v: v[3] * v[4])[0]
    check_page_whole(run, wid, "the maximised start")
    _, restore, _ = title_buttons(run)
    full = geometry(run, wid)
    run.xd.click(*restore)
    wait_until("a smaller window after the restore button",
               lambda: (geometry(run, wid) or full)[2] < full[2] - 50, 20)
    run.xd.run(["xdotool", "windowsize", str(wid), "1400", str(run.xd.h)])
    run.xd.run(["xdotool", "windowmove", str(wid), "100", "0"])
    wait_until("the window at 1400 x %d" % run.xd.h,
               lambda: geometry(run, wid) == (100, 0, 1400, run.xd.h), 20)
    check_page_whole(run, wid, "a window as tall as the screen")
    log("right edge drag to", drag_edge(run, wid, "right", -500))
    check_page_whole(run, wid, "the right edge drag")
    before = geometry(run, wid)
    run.xd.run(["xdotool", "windowminimize", str(wid)])
    wait_until("the window minimised", lambda: geometry(run, wid) is None, 20)
    run.xd.run(["xdotool", "windowactivate", str(wid)], check=False)
    run.xd.run(["xdotool", "windowmap", str(wid)], check=False)
    wait_until("the window back at %s" % (before,), lambda: geometry(run, wid) == before, 20)
    check_page_whole(run, wid, "minimise and back")
    log("left edge drag to", drag_edge(run, wid, "left", 50))
    check_page_whole(run, wid, "the left edge drag")
    before = geometry(run, wid)
    _, button, _ = title_buttons(run)
    run.xd.click(*button)
    wait_until("the window maximised", lambda: (geometry(run, wid) or before)[2] == run.xd.w, 20)
    check_page_whole(run, wid, "maximise")
    _, button, _ = title_buttons(run)
    run.xd.click(*button)
    wait_until("the window restored to %s" % (before,), lambda: geometry(run, wid) == before, 20)
    check_page_whole(run, wid, "restore")


def register(CASES):
    CASES["ctrl_page_resize"] = Case(lambda run: run.first_checks() + [
        ("control page through resizes", run.needs_edges(lambda: check_resizes(run)))])
