"""The station started from another working folder, as a desktop launcher starts it.

elsewhere: the shipped binary started by its full path from a fresh empty folder (not its own),
in English. Everything it reads of its own is found next to the binary: the title strip's
tool-bar buttons are drawn with their icons (found on the screen by them, in order), the English
translation is loaded (the log has no "Load translate file failed!" and the control pane's side
tabs read "Control" and "Extended Control"), the connection button opens the connection panel,
and the map button shows the globe drawn from its earth file (its day picture: land and sea).
"""
import os

import numpy as np

from station_startup import Case, Failure, find_icon, log, wait_until
from ops_layout import check_title_strip


def check_translation(run):
    with open(run.station.log_path, errors="replace") as f:
        text = f.read()
    if "Load translate file failed" in text:
        raise Failure("the station did not find its translation (log: %s)" % run.station.log_path)
    if "cannot read" in text and "earth" in text:
        raise Failure("the station did not find its earth file (log: %s)" % run.station.log_path)
    log("no missing translation or earth file in the log")


def check_connection_panel(run):
    _, x, y, w, h = run.open_from_tool_bar("icon_settings_connect.png", "the connection panel", 250, 200)
    log("connection panel at", (x, y, w, h))
    run.xd.key("Escape")


def globe_in_map(img):
    """The map pane and what its globe covers: the pane is the rightmost band of columns of the
    map's blue ground; the globe is what is neither that ground nor the controls' white texts.
    Returns ((x0, y0, x1, y1), share of the pane, spread of its pixels' values) or None."""
    r, g, b = img[..., 0], img[..., 1], img[..., 2]
    ground = (b > 110) & (b - r > 50) & (b - g > 50)
    cols = ground.mean(axis=0) > 0.4
    xs = np.where(cols)[0]
    if xs.size == 0:
        return None
    x1 = int(xs[-1]) + 1
    x0 = x1
    while x0 > 0 and cols[x0 - 1]:
        x0 -= 1
    rows = np.where(ground[:, x0:x1].mean(axis=1) > 0.3)[0]
    y0, y1 = int(rows[0]), int(rows[-1]) + 1
    pane, pg = img[y0:y1, x0:x1], ground[y0:y1, x0:x1]
    globe = ~pg & (pane.min(axis=2) < 190)
    return (x0, y0, x1, y1), float(globe.mean()), float(pane[globe].std()) if globe.any() else 0.0


def check_globe(run):
    """The map button shows the map pane with the globe drawn from its earth file: a textured
    disc over a good part of the pane (without the earth the pane shows its blue ground only)."""
    x, y = wait_until("the map button", lambda: find_icon(run.grab(), os.path.join(run.args.bin, "res", "map.png"), 0, 70), 30)
    run.xd.click(x, y)
    seen = {}

    def globe():
        found = globe_in_map(run.grab()[80:run.xd.h - 30])
        seen["last"] = found
        return found if found and found[0][2] - found[0][0] >= 200 and found[1] > 0.12 and found[2] > 5 else None
    try:
        pane, share, spread = wait_until("the globe drawn on the map", globe, 90, 1.0)
    except Failure as e:
        raise Failure("%s (last look: pane, globe share, spread %s)" % (e, seen.get("last")))
    log("globe drawn over %.2f of the map pane %s (spread %.1f)" % (share, pane, spread))


def register(CASES):
    CASES["elsewhere"] = Case(lambda run: run.first_checks() + [
        ("title strip", lambda: check_title_strip(run)),
        ("translation", lambda: check_translation(run)),
        ("side tabs", run.needs_edges(lambda: run.check_side_tabs(run.edges["right"]))),
        ("connection panel", lambda: check_connection_panel(run)),
        ("globe", lambda: check_globe(run))], language=1, elsewhere=True)
