"""Operator cases of typed values on the shipped station.

geo_empty: the control pane's "扩展" page, its geo fields (经度, 纬度, 海拔) empty as at every
start. "地理指引" and "地理跟踪" each show the "警告" box that says the first field, 经度, is
empty ("输入值为空"), and no
geo frame reaches the payload simulator: after the boxes the operator types a point and presses
"地理指引" again, and that frame, the one the simulator then prints, is the only geo frame it
got (a fence: everything the station sent before it has arrived).
"""
import os
import time

from station_startup import Case, Failure, crop, log, station_windows, wait_until
from ops_layout import open_control_pane
from ops_overlay import sim_frames
from ops_rootweb import find_text, ocr_lines

GEO_CODES = (0x1B, 0x1C)


def is_geo(d):
    return d.get("code") in GEO_CODES and d.get("kind") in ("var", "fixed")


def open_extended_page(run):
    """Opens the control pane with its edge button and picks its second side tab ("扩展");
    returns the pane's left edge."""
    left = open_control_pane(run)

    def side_tabs():
        wins = [w for w in station_windows(run.xd) if 14 <= w[3] <= 30 and 150 <= w[4] <= 260]
        return wins[0] if wins else None
    _, tx, ty, tw, th = wait_until("the control pane's side tabs", side_tabs, 30)
    run.xd.click(tx + tw // 2, ty + th * 3 // 4)
    log("control pane from x", left, "side tabs at", (tx, ty, tw, th))
    return left


def find_in_pane(run, left, text, what):
    """Centre of `text` in the control pane, scrolling the pane down with the wheel until it
    shows."""
    top, h = 60, run.xd.h - 90

    def seen():
        at = find_text(crop(run.grab(), left, top, run.xd.w - left, h), text)
        if at:
            return left + at[0], top + at[1]
        # Not (yet) on the screen: one wheel step down over the pane.
        run.xd.run(["xdotool", "mousemove", "--sync", str((left + run.xd.w) // 2), str(run.xd.h // 2)])
        run.xd.run(["xdotool", "click", "5"])
        return None
    return wait_until(what, seen, 90, 0.5)


def new_box(run, before):
    """The station's message box that came up: a window not in `before` of a box's size."""
    def box():
        wins = [w for w in station_windows(run.xd)
                if w[0] not in before and 150 <= w[3] <= 900 and 80 <= w[4] <= 500]
        return wins[0] if wins else None
    return wait_until("the warning box", box, 30, 0.3)


def box_text(run, win):
    _, x, y, w, h = win
    return "".join(line for line, _ in ocr_lines(crop(run.grab(), x, y, w, h), "chi_sim"))


def refused_with_box(run, button, field, shots):
    """Presses `button` (its centre) with the geo fields empty: the box says the field is empty
    and names `field`; closed with Return."""
    before = {w[0] for w in station_windows(run.xd)}
    run.xd.click(*button)
    win = new_box(run, before)
    time.sleep(0.3)  # the box paints right after it is mapped

    # The box ("输入值为空：经度：") names the field, no other; it may wrap the field's name, and
    # tesseract misreads single glyphs of the rest at times ("为全").
    def names_field():
        t = box_text(run, win)
        return t if "值" in t and field[0] in t and "纬" not in t and "海" not in t else None
    text = wait_until("the box naming %s" % field, names_field, 30, 1.0)
    log("box at", win[1:], "reads", repr(text))
    if shots:
        from station_startup import save
        save(run.last, os.path.join(shots, "geo_empty-box-%s.png" % field))
    run.xd.key("Return")
    wait_until("the box closed", lambda: all(w[0] != win[0] for w in station_windows(run.xd)), 30, 0.3)


def geo_empty_checks(run):
    seen = {}

    def check_refusals():
        left = open_extended_page(run)
        guide = find_in_pane(run, left, "地理指引", "the button 地理指引 in the control pane")
        track = find_in_pane(run, left, "地理跟踪", "the button 地理跟踪 in the control pane")
        seen["guide"] = guide
        log("地理指引 at", guide, "地理跟踪 at", track)
        seen["t0"] = time.time()
        shots = run.args.shots
        refused_with_box(run, guide, "经度", shots)
        refused_with_box(run, track, "经度", shots)

    def check_nothing_sent():
        if "guide" not in seen:
            raise Failure("the geo buttons were not pressed")
        gx, gy = seen["guide"]
        # The fields stand in the row above the buttons: 经度, 纬度, 海拔 (the group's layout).
        for dx, value in ((35, "112.5"), (225, "33.75"), (400, "100")):
            run.xd.click(gx + dx, gy - 45)
            run.xd.key("ctrl+a")
            run.xd.run(["xdotool", "type", "--delay", "30", value])
        run.xd.click(gx, gy)

        def fence():
            frames = [d for d in sim_frames(run, seen["t0"]) if is_geo(d)]
            return frames if frames else None
        frames = wait_until("the typed point's geo frame at the simulator", fence, 30, 0.5)
        time.sleep(0.5)  # a frame sent right behind would be logged by now
        frames = [d for d in sim_frames(run, seen["t0"]) if is_geo(d)]
        log("geo frames since the first press:", frames)
        # 112.5 -> 1125000000, 33.75 -> 337500000, 100 m -> 1000: little-endian int32s.
        want = (1125000000).to_bytes(4, "little") + (337500000).to_bytes(4, "little") + (1000).to_bytes(4, "little")
        if len(frames) != 1 or frames[0].get("code") != 0x1B or frames[0].get("data") != want.hex():
            raise Failure("the simulator got %d geo frames, expected the typed point's alone: %s"
                          % (len(frames), frames))

    return [("edge buttons", run.edge_buttons),
            ("empty geo fields refused", run.needs_edges(check_refusals)),
            ("no geo frame sent", check_nothing_sent)]


def register(CASES):
    CASES["geo_empty"] = Case(geo_empty_checks)
