#!/usr/bin/env python3
"""Draws the station's icons as SVG and renders them to PNG with rsvg-convert.

Every picture is described here once and drawn for the themes it needs:
  - tool-bar and view-layout icons: day (light title strip) and night (near-black strip);
  - the icons shown over video (replay pane, recording tips, pane arrows): one version,
    light glyphs that read on any picture;
  - the style-sheet indicators (check boxes, radio buttons, combo arrow): day and night.

  - the map symbols (placemark, target, locate button): one version, rimmed for any ground.

Usage: icons.py <repo root>
  (writes data/art/svg/, data/res/, src/resources/pic/ and data/art/earth/)
"""
import math
import os
import subprocess
import sys

DAY = dict(fg="#3b4a5c", acc="#2f6fd1", red="#d94541", bg="#ffffff", soft="#dbe6f7")
NIGHT = dict(fg="#8d98a1", acc="#6f9a6a", red="#a9564a", bg="#0f1215", soft="#1f2a22")

SW = 2.6  # stroke width of the 48-unit tool-bar grid


def svg(size, body, vb=None, defs=""):
    vb = vb or size
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %s %s">'
            '%s%s</svg>\n' % (size, size, vb, vb, ("<defs>%s</defs>" % defs) if defs else "", body))


def line_style(color, width=SW):
    return ('fill="none" stroke="%s" stroke-width="%.2f" stroke-linecap="round" '
            'stroke-linejoin="round"' % (color, width))


# ----------------------------------------------------------------- tool-bar icons (48 grid)

def ic_connect(c):
    s, a = line_style(c["fg"]), line_style(c["acc"])
    return (f'<path d="M3 24 H8" {s}/>'
            f'<rect x="8" y="16" width="11" height="16" rx="3" {s}/>'
            f'<path d="M19 20 H24 M19 28 H24" {s}/>'
            f'<rect x="29" y="16" width="11" height="16" rx="3" {a}/>'
            f'<path d="M40 24 H45" {a}/>')


def gear_path(cx, cy, r_out, r_in, teeth):
    pts = []
    step = 360.0 / teeth
    for i in range(teeth):
        a = i * step
        for r, da in ((r_in, -step * 0.32), (r_out, -step * 0.17), (r_out, step * 0.17),
                      (r_in, step * 0.32), (r_in, step * 0.5)):
            t = math.radians(a + da)
            pts.append("%.2f %.2f" % (cx + r * math.cos(t), cy + r * math.sin(t)))
    return "M" + " L".join(pts) + " Z"


def ic_settings(c):
    return (f'<path d="{gear_path(24, 24, 18, 13.5, 8)}" {line_style(c["fg"])}/>'
            f'<circle cx="24" cy="24" r="5.5" {line_style(c["acc"])}/>')


def ic_snap(c):
    s = line_style(c["fg"])
    return (f'<path d="M16 14 L19 9.5 H29 L32 14" {s}/>'
            f'<rect x="5.5" y="14" width="37" height="25" rx="4" {s}/>'
            f'<circle cx="24" cy="26.5" r="7.5" {line_style(c["acc"])}/>'
            f'<circle cx="36.5" cy="19.5" r="1.6" fill="{c["fg"]}"/>')


def ic_record(c, active=False):
    ring = c["red"] if active else c["fg"]
    halo = (f'<circle cx="24" cy="24" r="21" fill="none" stroke="{c["red"]}" '
            f'stroke-width="1.6" opacity="0.45"/>') if active else ""
    return (halo + f'<circle cx="24" cy="24" r="16" {line_style(ring)}/>'
            f'<circle cx="24" cy="24" r="8.5" fill="{c["red"]}"/>')


def ic_map(c):
    s = line_style(c["fg"])
    return (f'<path d="M5 12 L17 8 L31 12 L43 8 V36 L31 40 L17 36 L5 40 Z" {s}/>'
            f'<path d="M17 8 V36 M31 12 V40" {line_style(c["fg"], 1.8)}/>'
            f'<path d="M24 35 C24 35 31.5 27 31.5 20.5 A7.5 7.5 0 1 0 16.5 20.5 '
            f'C16.5 27 24 35 24 35 Z" fill="{c["acc"]}" stroke="{c["bg"]}" stroke-width="1.6" '
            f'stroke-linejoin="round"/>'
            f'<circle cx="24" cy="20.5" r="2.8" fill="{c["bg"]}"/>')


def ic_open_video(c):
    s = line_style(c["fg"])
    return (f'<path d="M5 14 A3 3 0 0 1 8 11 H18 L22 15 H40 A3 3 0 0 1 43 18 V36 '
            f'A3 3 0 0 1 40 39 H8 A3 3 0 0 1 5 36 Z" {s}/>'
            f'<path d="M20.5 20.5 L31 27 L20.5 33.5 Z" fill="{c["acc"]}" stroke="{c["acc"]}" '
            f'stroke-width="2" stroke-linejoin="round"/>')


def ic_chart(c):
    pts = [(12, 32), (19, 23), (26, 28), (34, 15), (41, 20)]
    dots = "".join(f'<circle cx="{x}" cy="{y}" r="2.3" fill="{c["acc"]}"/>' for x, y in pts)
    grid = line_style(c["fg"], 1.2)
    return (f'<path d="M7 6 V41 H43" {line_style(c["fg"])}/>'
            f'<path d="M13 15 H41 M13 24 H41 M13 33 H41" {grid} opacity="0.35"/>'
            f'<path d="M' + " L".join(f"{x} {y}" for x, y in pts) + f'" {line_style(c["acc"])}/>'
            + dots)


def ic_attitude(c):
    # Attitude indicator: ground below a banked horizon, the aircraft symbol fixed in front.
    defs = '<clipPath id="dial"><circle cx="24" cy="24" r="16.5"/></clipPath>'
    return defs, (f'<path d="M2 33 L46 23.5 L46 46 L2 46 Z" fill="{c["acc"]}" opacity="0.28" '
                  f'clip-path="url(#dial)"/>'
                  f'<path d="M4 32.6 L44 23.9" {line_style(c["acc"], 2.2)} clip-path="url(#dial)"/>'
                  f'<path d="M20 16 H28" {line_style(c["fg"], 1.6)} opacity="0.7"/>'
                  f'<circle cx="24" cy="24" r="17" {line_style(c["fg"])}/>'
                  f'<path d="M24 8.2 L21.8 11.8 H26.2 Z" fill="{c["fg"]}" stroke="{c["fg"]}" '
                  f'stroke-width="1" stroke-linejoin="round"/>'
                  f'<path d="M11 24 H19 M29 24 H37" {line_style(c["fg"], 3)}/>'
                  f'<circle cx="24" cy="24" r="2.4" fill="{c["fg"]}"/>')


def ic_sei(c):
    s = line_style(c["fg"])
    return (f'<rect x="5" y="7.5" width="38" height="27" rx="3.5" {s}/>'
            f'<path d="M17 41 H31 M24 34.5 V41" {s}/>'
            f'<path d="M11 15 H25" {line_style(c["acc"])}/>'
            f'<path d="M11 21 H37 M11 27 H30" {line_style(c["fg"], 2.2)}/>'
            f'<circle cx="35" cy="15" r="2.2" fill="{c["acc"]}"/>')


def ic_layout(c):
    s = line_style(c["fg"])
    return (f'<rect x="7.5" y="10.5" width="15" height="27" rx="1" fill="{c["acc"]}" opacity="0.25"/>'
            f'<rect x="5" y="8" width="38" height="32" rx="3.5" {s}/>'
            f'<path d="M24 8 V40 M24 24 H43" {s}/>'
            f'<path d="M13 20 L16 18 V30" {line_style(c["acc"], 2.2)}/>')


TOOLBAR = {
    "icon_settings_connect": ic_connect,
    "icon_settings": ic_settings,
    "icon_singleSnap": ic_snap,
    "icon_record": ic_record,
    "map": ic_map,
    "icon_openAvi2": ic_open_video,
    "icon_chart": ic_chart,
    "icon_telemetry_info": ic_attitude,
    "icon_sei": ic_sei,
    "show_video": ic_layout,
}

# Tool-bar icons that the main form also carries compiled in (its icons before a theme is set).
COMPILED_TOOLBAR = ["icon_settings_connect", "icon_chart", "icon_telemetry_info", "map", "icon_sei"]

# --------------------------------------------------------- view-layout menu icons (32 grid)

VIEW = dict(fg="#5d6b7a", acc="#2f6fd1", on_fg="#ffffff")


def view_icon(kind, checked):
    # Shown at menu size (16 px): heavy strokes, one digit or one split per icon.
    fg = VIEW["on_fg"] if checked else VIEW["fg"]
    if checked:
        frame = (f'<rect x="2" y="4.5" width="28" height="23" rx="3.5" fill="{VIEW["acc"]}"/>'
                 f'<rect x="3.5" y="6" width="25" height="20" rx="2.5" {line_style(fg, 2.4)}/>')
    else:
        frame = f'<rect x="3" y="5.5" width="26" height="21" rx="3" {line_style(fg, 2.8)}/>'
    s = line_style(fg, 3)
    if kind == "1":
        inner = f'<path d="M13 12.5 L17 10 V22" {s}/>'
    elif kind == "2":
        inner = f'<path d="M12 13.4 A4 4 0 1 1 19.2 15.8 L12.2 22 H20.2" {s}/>'
    elif kind == "lr":
        inner = (f'<rect x="5.5" y="8" width="9" height="16" fill="{fg}" opacity="0.35"/>'
                 f'<path d="M16 5.5 V26.5" {s}/>')
    else:
        inner = (f'<rect x="5.5" y="8" width="21" height="6.5" fill="{fg}" opacity="0.35"/>'
                 f'<path d="M3 16 H29" {s}/>')
    return frame + inner


VIEWS = {"icon_videoWin1": "1", "icon_videoWin2": "2", "icon_win_lr": "lr", "icon_win_tb": "tb"}

# ------------------------------------------------------------- glyphs over the video (50 grid)

SHADOW = ('<filter id="sh" x="-30%" y="-30%" width="160%" height="160%">'
          '<feGaussianBlur in="SourceAlpha" stdDeviation="1.3"/><feOffset dx="0" dy="1" result="b"/>'
          '<feComponentTransfer><feFuncA type="linear" slope="0.55"/></feComponentTransfer>'
          '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
GLYPH = "#f4f7fa"


def player(kind):
    if kind == "play":
        g = (f'<path d="M17 11.5 L38 25 L17 38.5 Z" fill="{GLYPH}" stroke="{GLYPH}" '
             f'stroke-width="4" stroke-linejoin="round"/>')
    elif kind == "pause":
        g = (f'<rect x="13" y="11" width="8.5" height="28" rx="2.5" fill="{GLYPH}"/>'
             f'<rect x="28.5" y="11" width="8.5" height="28" rx="2.5" fill="{GLYPH}"/>')
    else:
        g = f'<rect x="12" y="12" width="26" height="26" rx="4" fill="{GLYPH}"/>'
    return f'<g filter="url(#sh)">{g}</g>'


def tip_recording():
    return (f'<circle cx="25" cy="25" r="19" fill="none" stroke="{GLYPH}" stroke-width="3"/>'
            '<circle cx="25" cy="25" r="12.5" fill="#e53935"/>'
            '<circle cx="21" cy="21" r="4" fill="#ffffff" opacity="0.35"/>')


def tip_snapping():
    s = line_style(GLYPH, 3)
    return (f'<g filter="url(#sh)"><path d="M17 14.5 L20 10 H30 L33 14.5" {s}/>'
            f'<rect x="6" y="14.5" width="38" height="25.5" rx="4.5" {s}/>'
            f'<circle cx="25" cy="27" r="7.5" {s}/>'
            f'<circle cx="37.5" cy="20.5" r="1.9" fill="{GLYPH}"/></g>')


# --------------------------------------------------------------------- application icon

def app_icon():
    # The payload: a sensor ball with two windows (visible and infrared) in its gimbal fork.
    defs = ('<linearGradient id="bgg" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#2f6bc6"/><stop offset="1" stop-color="#17386e"/>'
            '</linearGradient>')
    w = "#ffffff"
    body = ('<rect x="1.5" y="1.5" width="45" height="45" rx="10" fill="url(#bgg)"/>'
            '<rect x="1.5" y="1.5" width="45" height="45" rx="10" fill="none" stroke="#0f2a57" '
            'stroke-width="1" opacity="0.6"/>'
            f'<path d="M16.5 7 H31.5 M24 7 V13" {line_style(w, 2.8)}/>'
            f'<path d="M11.5 28 V16 A2.5 2.5 0 0 1 14 13.5 H34 A2.5 2.5 0 0 1 36.5 16 V28" '
            f'{line_style(w, 2.6)}/>'
            '<circle cx="24" cy="28" r="10" fill="#e9f1fd" stroke="#ffffff" stroke-width="1.2"/>'
            '<circle cx="21.2" cy="28.5" r="4.6" fill="#10243f"/>'
            '<circle cx="21.2" cy="28.5" r="2.2" fill="#3b7de0"/>'
            '<circle cx="20.1" cy="27.4" r="0.9" fill="#ffffff" opacity="0.85"/>'
            '<circle cx="29.3" cy="25.3" r="2.4" fill="#10243f"/>'
            '<circle cx="29.3" cy="25.3" r="1" fill="#e0762f"/>'
            f'<path d="M9 42 H39" {line_style(w, 1.4)} opacity="0.35"/>')
    return defs, body


# ------------------------------------------------ pane page buttons (20) and direction pad (64)

SKY = "#7ecef4"


def page_button(direction, hover):
    fill = SKY if hover else "rgba(255,255,255,0.16)"
    stroke = "#ffffff" if hover else "rgba(255,255,255,0.85)"
    chev = "#0f2f47" if hover else "#ffffff"
    d = "M11.5 5.8 L7.2 10 L11.5 14.2" if direction == "prev" else "M8.5 5.8 L12.8 10 L8.5 14.2"
    body = (f'<circle cx="10" cy="10" r="8.8" fill="{fill}" stroke="{stroke}" stroke-width="1.3"/>'
            f'<path d="{d}" {line_style(chev, 2.1)}/>')
    return body


def pad_button(direction, hover):
    top, bottom = ("#4b5c70", "#334050") if hover else ("#3a4756", "#27313c")
    edge = SKY if hover else "#5a6a7e"
    arrow = SKY if hover else "#e6edf5"
    rot = {"up": 0, "right": 90, "down": 180, "left": 270}[direction]
    defs = ('<linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            '</linearGradient>')
    body = (f'<rect x="2" y="2" width="60" height="60" rx="11" fill="url(#tile)" opacity="0.94" '
            f'stroke="{edge}" stroke-width="{2 if hover else 1.5}"/>'
            '<rect x="4" y="3.5" width="56" height="24" rx="9" fill="#ffffff" opacity="0.05"/>'
            f'<g transform="rotate({rot} 32 32)">'
            f'<path d="M32 19 L44 37 H20 Z" fill="{arrow}" stroke="{arrow}" stroke-width="4" '
            'stroke-linejoin="round"/></g>')
    return defs, body


# ------------------------------------------------------------- style-sheet indicators (16)

IND = {
    "day": dict(box="#ffffff", edge="#98a6b6", on="#2f6fd1", mark="#ffffff",
                dis_box="#eef1f4", dis_edge="#c9d1db", dis_on="#a9bfe3", arrow="#4a5868",
                dis_arrow="#a9b3be"),
    "night": dict(box="#14181c", edge="#4a545d", on="#4f7a4b", mark="#d5ddd6",
                  dis_box="#101316", dis_edge="#313a40", dis_on="#2c3d2c", arrow="#8d98a1",
                  dis_arrow="#454d54"),
}


def indicator(kind, on, disabled, t):
    box = t["dis_box"] if disabled else t["box"]
    edge = t["dis_edge"] if disabled else t["edge"]
    acc = t["dis_on"] if disabled else t["on"]
    if kind == "check":
        if on:
            return (f'<rect x="1.5" y="1.5" width="13" height="13" rx="3" fill="{acc}" stroke="{acc}"/>'
                    f'<path d="M4.4 8.2 L7 10.8 L11.8 5.4" {line_style(t["mark"], 1.9)}/>')
        return f'<rect x="1.5" y="1.5" width="13" height="13" rx="3" fill="{box}" stroke="{edge}"/>'
    if on:
        return (f'<circle cx="8" cy="8" r="6.5" fill="{box}" stroke="{acc}" stroke-width="1.4"/>'
                f'<circle cx="8" cy="8" r="3.4" fill="{acc}"/>')
    return f'<circle cx="8" cy="8" r="6.5" fill="{box}" stroke="{edge}"/>'


def arrow_icon(direction, color):
    d = {"down": "M3 5 L8 10 L13 5", "up": "M3 11 L8 6 L13 11"}[direction]
    return f'<path d="{d}" {line_style(color, 1.8)}/>'


# ------------------------------------------------------- map symbols (drawn over the globe)

def map_placemark():
    # 32 px pin whose tip is the place: white rim so it reads on land, sea and cloud.
    return ('<path d="M16 30 C16 30 26 19.5 26 12.5 A10 10 0 1 0 6 12.5 C6 19.5 16 30 16 30 Z" '
            'fill="#2f6fd1" stroke="#ffffff" stroke-width="2" stroke-linejoin="round"/>'
            '<circle cx="16" cy="12.5" r="3.8" fill="#ffffff"/>')


def map_target():
    # 32 px reticle of the payload's target position.
    red, rim = "#e53935", "#ffffff"
    ring = '<circle cx="16" cy="16" r="9"/>'
    ticks = "M16 2 V9 M16 23 V30 M2 16 H9 M23 16 H30"
    return (f'<g fill="none" stroke="{rim}" stroke-width="4.5" stroke-linecap="round">{ring}'
            f'<path d="{ticks}"/></g>'
            f'<g fill="none" stroke="{red}" stroke-width="2.2" stroke-linecap="round">{ring}'
            f'<path d="{ticks}"/></g>'
            f'<circle cx="16" cy="16" r="2.2" fill="{red}" stroke="{rim}" stroke-width="1"/>')


def map_locate_button():
    # 32 px on-screen button that flies the view to the target.
    return ('<rect x="1" y="1" width="30" height="30" rx="6" fill="#1d2733" fill-opacity="0.82" '
            'stroke="#ffffff" stroke-opacity="0.55"/>'
            f'<circle cx="16" cy="16" r="7.5" {line_style("#ffffff", 2)}/>'
            f'<path d="M16 4.5 V9 M16 23 V27.5 M4.5 16 H9 M23 16 H27.5" {line_style("#ffffff", 2)}/>'
            '<circle cx="16" cy="16" r="2.6" fill="#7ecef4"/>')


# ------------------------------------------------------------------------------ driver

def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    svg_dir = os.path.join(root, "data", "art", "svg")
    res_dir = os.path.join(root, "data", "res")
    qss_dir = os.path.join(res_dir, "qss")
    pic_dir = os.path.join(root, "src", "resources", "pic")
    for d in (svg_dir, res_dir, qss_dir, pic_dir):
        os.makedirs(d, exist_ok=True)

    jobs = []  # (svg name, svg text, px, [png paths])

    def add(name, size, body, vb=None, defs="", outs=()):
        jobs.append((name, svg(size, body, vb, defs), size, list(outs)))

    for name, fn in TOOLBAR.items():
        for theme, colors, suffix in (("day", DAY, ""), ("night", NIGHT, "_night")):
            r = fn(colors)
            defs, body = r if isinstance(r, tuple) else ("", r)
            outs = [os.path.join(res_dir, name + suffix + ".png")]
            if theme == "day" and name in COMPILED_TOOLBAR:
                outs.append(os.path.join(pic_dir, name + ".png"))
            add(name + suffix, 45, body, 48, defs, outs)
    add("icon_record_checked", 45, ic_record(DAY, active=True), 48,
        outs=[os.path.join(res_dir, "icon_record_checked.png")])

    for name, kind in VIEWS.items():
        add(name, 32, view_icon(kind, False), outs=[os.path.join(res_dir, name + ".png")])
        add(name + "_checked", 32, view_icon(kind, True),
            outs=[os.path.join(res_dir, name + "_checked.png")])

    for kind in ("play", "pause", "stop"):
        add("icon_player_" + kind, 50, player(kind), defs=SHADOW,
            outs=[os.path.join(res_dir, "icon_player_%s.png" % kind)])
    add("icon_tip_recording", 50, tip_recording(), outs=[os.path.join(res_dir, "icon_tip_recording.png")])
    add("icon_tip_snapping", 50, tip_snapping(), defs=SHADOW,
        outs=[os.path.join(res_dir, "icon_tip_snapping.png")])

    defs, body = app_icon()
    add("icon_app", 48, body, defs=defs, outs=[os.path.join(res_dir, "icon_app.png")])

    for direction, name in (("prev", "btnPagePrev"), ("next", "btnPageNext")):
        add(name, 20, page_button(direction, False), outs=[os.path.join(pic_dir, name + ".png")])
        add(name + "_hover", 20, page_button(direction, True),
            outs=[os.path.join(pic_dir, name + "_hover.png")])

    for direction in ("up", "down", "left", "right"):
        for hover, tail in ((False, "_nor"), (True, "_hover")):
            defs, body = pad_button(direction, hover)
            add(direction + tail, 64, body, defs=defs, outs=[os.path.join(pic_dir, direction + tail + ".png")])

    earth_dir = os.path.join(root, "data", "art", "earth")
    os.makedirs(earth_dir, exist_ok=True)
    add("placemark32", 32, map_placemark(), outs=[os.path.join(earth_dir, "placemark32.png")])
    add("target", 32, map_target(), outs=[os.path.join(earth_dir, "target.png")])
    add("locate_target", 32, map_locate_button(), outs=[os.path.join(earth_dir, "locate_target.png")])

    for theme, t in IND.items():
        sfx = "" if theme == "day" else "_night"
        for kind in ("check", "radio"):
            for on in (False, True):
                for disabled in (False, True):
                    n = "%s_%s%s%s" % (kind, "on" if on else "off", "_disabled" if disabled else "", sfx)
                    add(n, 16, indicator(kind, on, disabled, t), outs=[os.path.join(qss_dir, n + ".png")])
        for direction in ("down", "up"):
            for disabled in (False, True):
                n = "arrow_%s%s%s" % (direction, "_disabled" if disabled else "", sfx)
                add(n, 16, arrow_icon(direction, t["dis_arrow"] if disabled else t["arrow"]),
                    outs=[os.path.join(qss_dir, n + ".png")])

    for name, text, px, outs in jobs:
        path = os.path.join(svg_dir, name + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        for out in outs:
            subprocess.run(["rsvg-convert", "-w", str(px), "-h", str(px), "-o", out, path], check=True)
    print("rendered %d pictures" % sum(len(j[3]) for j in jobs))


if __name__ == "__main__":
    main()
