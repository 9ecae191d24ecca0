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

from station_startup import Case, Failure, log, station_windows, wait_until
from ops_layout import open_control_pane
from ops_overlay import sim_frames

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


def pane_area(run, left):
    """The control pane's part of the screen that shows its page: (x, y, w, h)."""
    return left, 60, run.xd.w - left, run.xd.h - 90


def in_area(node, area):
    x, y = node.centre()
    return area[0] <= x < area[0] + area[2] and area[1] <= y < area[1] + area[3]


def pane_nodes(run, left):
    """The shown widgets of the station's window that holds the control pane (read on the
    accessibility bus), with their middle in the pane's part of the screen."""
    area = pane_area(run, left)
    reader = run.a11y()
    cx, cy = left + 20, run.xd.h // 2
    wins = [w for w in reader.windows() if w.extents and w.extents[0] <= cx < w.extents[0] + w.extents[2]
            and w.extents[1] <= cy < w.extents[1] + w.extents[3]]
    # The pane's own window where it is one, else the main window that holds it.
    wins.sort(key=lambda w: w.extents[2] * w.extents[3])
    if not wins:
        return []
    return [n for n in reader.nodes(wins[0]) if n.extents and n.extents[2] > 0 and in_area(n, area)]


def find_in_pane(run, left, text, what):
    """Centre of the widget that says `text` in the control pane, scrolling the pane down with
    the wheel until it shows."""
    from station_startup import norm_words

    def seen():
        found = [n for n in pane_nodes(run, left) if norm_words(n.words or "") == text]
        if found:
            return min(found, key=lambda n: (n.extents[1], n.extents[0])).centre()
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
    """The box's words as its widgets hold them (the accessibility bus), without blanks."""
    return run.window_words(win) or ""


def boxes_standing_at(boxes, t):
    """The boxes of `boxes` ((what, shown, closed) in time.time()) that stood at time t."""
    return [what for what, shown, closed in boxes if shown <= t <= closed]


def refused_box(run, press, what, ok, boxes, shot):
    """Presses `press` (a point) and returns the text of the warning box that comes up: a box
    that stands is read on the accessibility bus until its words come (ok(text)), and is
    answered (Return) and gone before this returns, whatever was read; when it stood is added
    to `boxes` ((what, shown, closed) in time.time()), so that the frames the simulator got can
    be told by whether they came while a box stood. Fails naming what the box said."""
    before = {w[0] for w in station_windows(run.xd)}
    run.xd.click(*press)
    win = new_box(run, before)
    shown = time.time()
    reads = []
    text = None
    try:
        def look():
            t = box_text(run, win)
            if not reads or reads[-1] != t:
                reads.append(t)
            return t if ok(t) else None
        try:
            text = wait_until("the box naming %s" % what, look, 30, 0.3)
        except Failure:
            text = None
        log("box at", win[1:], "reads", repr(reads[-1] if reads else ""))
        if shot:
            from station_startup import save
            save(run.grab(), shot)
    finally:
        run.xd.key("Return")
        wait_until("the box of %s closed by Return" % what,
                   lambda: all(w[0] != win[0] for w in station_windows(run.xd)), 30, 0.3)
        boxes.append((what, shown, time.time()))
    if text is None:
        raise Failure("the box that stood after %s was pressed was not read on the accessibility bus as "
                      "naming it (answered and closed); what it said: %s" % (what, reads))
    return text


def refused_with_box(run, button, field, shots, boxes):
    """Presses `button` (its centre) with the geo fields empty: the box says the field is empty
    and names `field`, no other ("输入值为空：经度"); no geo frame leaves while it stands; closed
    with Return."""
    refused_box(run, button, field,
                lambda t: "输入值为空" in t and field in t and "纬度" not in t and "海拔" not in t,
                boxes, shots and os.path.join(shots, "geo_empty-box-%s.png" % field))


def geo_field(run, left, label, below):
    """A point inside the line edit right of the label `label` nearest above the screen row
    `below` in the control pane (read on the accessibility bus)."""
    from station_startup import norm_words

    def seen():
        nodes = pane_nodes(run, left)
        labels = [n for n in nodes if n.role == "label" and norm_words(n.name) == label and n.centre()[1] < below]
        if not labels:
            return None
        lab = max(labels, key=lambda n: n.extents[1])
        right = lab.extents[0] + lab.extents[2]
        edits = sorted((n for n in nodes if n.role == "text" and n.extents[0] >= right - 2 and same_row(n, lab)),
                       key=lambda n: n.extents[0])
        if not edits:
            return None
        x, y, w, h = edits[0].extents
        return x + min(20, w // 2), y + h // 2
    return wait_until("the field right of %s in the control pane" % label, seen, 30, 0.5)


def set_field(run, left, at, value):
    """Sets the line edit at the point `at` in the control pane from x `left` on to `value` as
    the operator does, until it reads `value` on the accessibility bus (Run.type_field)."""
    def field():
        edits = [n for n in pane_nodes(run, left) if n.role == "text"
                 and n.extents[0] <= at[0] < n.extents[0] + n.extents[2]
                 and n.extents[1] <= at[1] < n.extents[1] + n.extents[3]]
        return edits[0] if edits else None
    run.type_field(field, value, "the field at %s reading %r" % (at, value))


def geo_empty_checks(run):
    seen = {}

    def check_refusals():
        left = open_extended_page(run)
        guide = find_in_pane(run, left, "地理指引", "the button 地理指引 in the control pane")
        track = find_in_pane(run, left, "地理跟踪", "the button 地理跟踪 in the control pane")
        seen["guide"] = guide
        seen["left"] = left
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
        # The fields right of their labels 经度, 纬度, 海拔 in the row above the buttons.
        for label, value in (("经度", "112.5"), ("纬度", "33.75"), ("海拔", "100")):
            set_field(run, seen["left"], geo_field(run, seen["left"], label, gy), value)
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

# The extended page's fields: its name, the label that finds its row (the field is the first
# line edit right of it), the words on its button, and the command the button sends. The box
# says "输入值为空：" and the field's name.
EXT_FIELDS = (
    ("编号跟踪", "编号跟踪", "跟踪", 0x93),
    ("角度", "角度", "设置", 0x77),
    ("可见焦距", "可见焦距", "设置", 0x4C),
    ("阈值", "阈值", "设置", 0x5C),
)
EXT_CODES = tuple(f[3] for f in EXT_FIELDS)


def same_row(a, b):
    """Two widgets' places overlap in height by half the smaller one."""
    top = max(a.extents[1], b.extents[1])
    bottom = min(a.extents[1] + a.extents[3], b.extents[1] + b.extents[3])
    return bottom - top >= min(a.extents[3], b.extents[3]) / 2.0


def row_in(nodes, anchor, button):
    """In the widgets `nodes`: a point inside the first line edit right of the label `anchor`
    and the middle of the first button that says `button` right of it on its row; None where
    there are none such."""
    from station_startup import norm_words
    labels = [n for n in nodes if n.role == "label" and norm_words(n.name) == anchor]
    for label in sorted(labels, key=lambda n: (n.extents[1], n.extents[0])):
        right = label.extents[0] + label.extents[2]
        row = sorted((n for n in nodes if n.extents[0] >= right - 2 and same_row(n, label)),
                     key=lambda n: n.extents[0])
        edits = [n for n in row if n.role == "text"]
        buttons = [n for n in row if n.role == "push button" and norm_words(n.name) == button]
        if edits and buttons:
            x, y, w, h = edits[0].extents
            return (x + min(20, w // 2), y + h // 2), buttons[0].centre()
    return None


def field_rows(run, left, rows):
    """Per (anchor, button) of `rows`: points inside the line edit and its button in the
    control pane from x `left` on the row of the label `anchor` (row_in), all from one read of
    the pane on the accessibility bus."""
    missing = []

    def seen():
        nodes = pane_nodes(run, left)
        found = {r: row_in(nodes, *r) for r in rows}
        missing[:] = [a for (a, _), v in found.items() if v is None]
        return found if not missing else None
    try:
        return wait_until("the fields right of %s and their buttons in the control pane"
                          % ", ".join(a for a, _ in rows), seen, 60, 0.5)
    except Failure as e:
        raise Failure("%s (not found: %s)" % (e, ", ".join(missing)))


def ext_empty_checks(run):
    seen = {}

    def refused():
        left = open_extended_page(run)
        seen["t0"] = time.time()
        rows = {}
        found = field_rows(run, left, [(anchor, button) for _, anchor, button, _ in EXT_FIELDS])
        for name, anchor, button, _ in EXT_FIELDS:
            field, press = rows[name] = found[(anchor, button)]
            log(name, "field at", field, "its button", repr(button), "at", press)
        seen["rows"] = rows
        seen["left"] = left
        seen["boxes"] = []
        for name, _, _, _ in EXT_FIELDS:
            field, press = rows[name]
            set_field(run, left, field, "")
            others = [f[0] for f in EXT_FIELDS if f[0] != name]
            refused_box(run, press, name,
                        lambda t: "输入值为空" in t and name in t and not any(o in t for o in others), seen["boxes"],
                        run.args.shots and os.path.join(run.args.shots, "ext_empty-box-%s.png" % name))

    def nothing_sent():
        if "rows" not in seen:
            raise Failure("the fields were not pressed")
        field, press = seen["rows"]["编号跟踪"]
        set_field(run, seen["left"], field, "7")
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
    CASES["geo_empty"] = Case(geo_empty_checks, boxes=["输入值为空"])
    CASES["ext_empty"] = Case(ext_empty_checks, boxes=["输入值为空"])
