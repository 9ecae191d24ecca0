"""Operator cases of typed values on the shipped station.

ext_empty: the "扩展控制" page's number fields left empty, each pressed by its button: 编号跟踪
"跟踪", 扫描 角度 "设置", 可见焦距 "设置", 红外报警 阈值 "设置" (the last two empty as at every
start, the first two cleared by the operator). Each shows the "警告" box that names its field as
empty, and none of their commands (0x93, 0x77, 0x4C, 0x5C) reaches the payload simulator: the
operator then types a target number and presses "跟踪", and that frame, the one the simulator
then prints, is the only one of those commands it got (a fence: everything the station sent
before it has arrived).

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


def box_text(run, win, scale=2):
    _, x, y, w, h = win
    return "".join(line for line, _ in ocr_lines(crop(run.grab(), x, y, w, h), "chi_sim", scale=scale))


def boxes_standing_at(boxes, t):
    """The boxes of `boxes` ((what, shown, closed) in time.time()) that stood at time t."""
    return [what for what, shown, closed in boxes if shown <= t <= closed]


def refused_box(run, press, what, ok, boxes, shot):
    """Presses `press` (a point) and returns the text of the warning box that comes up: a box
    that stands is read until its words come (ok(text); several reads at changing scales), and
    is answered (Return) and gone before this returns, whatever was read; when it stood is
    added to `boxes` ((what, shown, closed) in time.time()), so that the frames the simulator
    got can be told by whether they came while a box stood. Fails naming the box's reads."""
    before = {w[0] for w in station_windows(run.xd)}
    run.xd.click(*press)
    win = new_box(run, before)
    shown = time.time()
    reads = []
    text = None
    try:
        def look():
            t = box_text(run, win, scale=(2, 3, 4)[len(reads) % 3])
            reads.append(t)
            return t if ok(t) else None
        try:
            text = wait_until("the box naming %s" % what, look, 30, 0.3)
        except Failure:
            text = None
        log("box at", win[1:], "reads", repr(reads[-1] if reads else ""))
        if shot:
            from station_startup import save
            save(run.last, shot)
    finally:
        run.xd.key("Return")
        wait_until("the box of %s closed by Return" % what,
                   lambda: all(w[0] != win[0] for w in station_windows(run.xd)), 30, 0.3)
        boxes.append((what, shown, time.time()))
    if text is None:
        raise Failure("the box that stood after %s was pressed was not read as naming it (answered and closed); "
                      "its %d reads: %s" % (what, len(reads), reads))
    return text


def refused_with_box(run, button, field, shots, boxes):
    """Presses `button` (its centre) with the geo fields empty: the box says the field is empty
    and names `field`; no geo frame leaves while it stands; closed with Return."""
    # The box ("输入值为空：经度") names the field, no other; it may wrap the field's name, and
    # tesseract misreads single glyphs of the rest at times ("为全").
    refused_box(run, button, field, lambda t: "值" in t and field[0] in t and "纬" not in t and "海" not in t,
                boxes, shots and os.path.join(shots, "geo_empty-box-%s.png" % field))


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
        seen["boxes"] = []
        refused_with_box(run, guide, "经度", shots, seen["boxes"])
        refused_with_box(run, track, "经度", shots, seen["boxes"])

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
        for d in frames:
            d["came while"] = boxes_standing_at(seen.get("boxes", []), d.get("t", 0))
        log("geo frames since the first press:", frames)
        # 112.5 -> 1125000000, 33.75 -> 337500000, 100 m -> 1000: little-endian int32s.
        want = (1125000000).to_bytes(4, "little") + (337500000).to_bytes(4, "little") + (1000).to_bytes(4, "little")
        if len(frames) != 1 or frames[0].get("code") != 0x1B or frames[0].get("data") != want.hex():
            raise Failure("the simulator got %d geo frames, expected the typed point's alone: %s"
                          % (len(frames), frames))

    return [("edge buttons", run.edge_buttons),
            ("empty geo fields refused", run.needs_edges(check_refusals)),
            ("no geo frame sent", check_nothing_sent)]


# ---- the extended page's number fields ----------------------------------------------------------

# The extended page's fields: its name, the words that find its row (its label, or where
# tesseract misreads the label the row's first label: the field is the first line edit right of
# them), the words on its button, the command the button sends, and how the box's text names it
# (what tesseract reads of it).
EXT_FIELDS = (
    ("编号跟踪", "编号跟踪", "跟踪", 0x93, lambda t: "编" in t),
    ("角度", "角度", "设置", 0x77, lambda t: "角" in t),
    ("可见焦距", "可见焦距", "设置", 0x4C, lambda t: "焦" in t),
    # "阈值" is read as 闻值 or 闪值 at times: the box says "输入值为空：阈值", two 值.
    ("阈值", "温度报警", "设置", 0x5C, lambda t: t.count("值") >= 2),
)
EXT_CODES = tuple(f[3] for f in EXT_FIELDS)


def text_box(img, text):
    """The box (x0, y0, x1, y1) of `text` (no blanks) where tesseract reads it in the image, the
    topmost place; None where it is not read."""
    found = []
    for line, spans in ocr_lines(img, "chi_sim"):
        at = line.find(text)
        if at < 0:
            continue
        ends = [j for j, _ in spans[1:]] + [len(line)]
        boxes = [b for (j, b), end in zip(spans, ends) if j < at + len(text) and end > at]
        found.append((min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                      max(b[3] for b in boxes)))
    return min(found, key=lambda b: b[1]) if found else None


def first_word(img, word):
    """The box of the leftmost word that tesseract reads as `word` alone (a button's caption, not
    the same words inside a label) in the image; None where there is none."""
    found = []
    for line, spans in ocr_lines(img, "chi_sim"):
        ends = [j for j, _ in spans[1:]] + [len(line)]
        for (j, box), end in zip(spans, ends):
            if line[j:end].strip(":：") == word:
                found.append(box)
    return min(found) if found else None


def first_line_edit(img, x0, x1, cy):
    """A point inside the first line edit that the pixel row cy crosses between x0 and x1: 20
    pixels right of its left border, the first column whose pixels from 9 above the row to 9
    below are all of the borders' blue-grey (text, the page and the switches have none such)."""
    for x in range(x0, x1):
        col = img[cy - 9:cy + 10, x]
        if ((col >= 140) & (col <= 240)).all() and ((col[:, 2] - col[:, 0]) >= 12).all():
            return x + 20, cy
    return None


def field_row(run, left, anchor, button):
    """Points inside a line edit and its button in the control pane from x `left`, on the row of
    the words `anchor`: the first line edit right of them and the first `button` words right of
    them."""
    top, h = 60, run.xd.h - 90

    def seen():
        img = run.grab()
        at = text_box(crop(img, left, top, run.xd.w - left, h), anchor)
        if not at:
            return None
        x1, cy = left + at[2], top + (at[1] + at[3]) // 2
        b = first_word(crop(img, x1, cy - 22, run.xd.w - x1, 44), button)
        if not b:
            return None
        edit = first_line_edit(img, x1, x1 + b[0], cy)
        return (edit, (x1 + (b[0] + b[2]) // 2, cy)) if edit else None
    return wait_until("the field right of %s and its button in the control pane" % anchor, seen, 60, 0.5)


def ext_empty_checks(run):
    seen = {}

    def refused():
        left = open_extended_page(run)
        seen["t0"] = time.time()
        rows = {}
        for name, anchor, button, _, _ in EXT_FIELDS:
            field, press = field_row(run, left, anchor, button)
            rows[name] = (field, press)
            log(name, "field at", field, "its button", repr(button), "at", press)
        seen["rows"] = rows
        seen["boxes"] = []
        for name, _, _, _, named in EXT_FIELDS:
            field, press = rows[name]
            # Emptied as the operator does: every character selected and deleted.
            run.xd.click(*field)
            run.xd.key("ctrl+a")
            run.xd.key("BackSpace")
            others = [f[0][0] for f in EXT_FIELDS if f[0] != name]
            refused_box(run, press, name,
                        lambda t: "空" in t and named(t) and not any(o in t for o in others), seen["boxes"],
                        run.args.shots and os.path.join(run.args.shots, "ext_empty-box-%s.png" % name))

    def nothing_sent():
        if "rows" not in seen:
            raise Failure("the fields were not pressed")
        field, press = seen["rows"]["编号跟踪"]
        run.xd.click(*field)
        run.xd.run(["xdotool", "type", "--delay", "30", "7"])
        run.xd.click(*press)

        def fence():
            frames = [d for d in sim_frames(run, seen["t0"]) if d.get("code") in EXT_CODES]
            return frames if any(d.get("code") == 0x93 and d.get("data") == "01070000" for d in frames) else None
        # Everything sent before the typed number's frame has arrived with it; each frame says
        # which box stood when it came (none: it came with no box standing).
        frames = wait_until("the typed target number's frame at the simulator", fence, 30, 0.5)
        for d in frames:
            d["came while"] = boxes_standing_at(seen.get("boxes", []), d.get("t", 0))
        log("frames of the four commands since the first press:", frames)
        if len(frames) != 1:
            raise Failure("the simulator got %d frames of the four commands, expected the typed number's alone: %s"
                          % (len(frames), frames))

    return [("edge buttons", run.edge_buttons),
            ("empty fields refused", run.needs_edges(refused)),
            ("no command sent", nothing_sent)]


def register(CASES):
    CASES["geo_empty"] = Case(geo_empty_checks)
    CASES["ext_empty"] = Case(ext_empty_checks)
