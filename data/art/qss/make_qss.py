#!/usr/bin/env python3
"""Writes the four style sheets of data/res/ from the two templates and the theme palettes.

common.qss / night.qss: the station's application style sheet, day and night.
setting_day.qss / setting_night.qss: the settings dialog's own style sheet, day and night.
panel_day.qss / panel_night.qss: added to the connection panel's own sheet (its form fixes a
white body and blue buttons, which the application sheet cannot override).
The output is plain ASCII (valid UTF-8 and Latin-1 alike).
"""
import os
import re
import sys

DAY = {
    "THEME_TITLE": "day", "SFX": "",
    "BG": "#e8ecf1", "SURFACE": "#eef1f5", "CARD": "#ffffff", "NAV_BG": "#f7f9fb",
    "BORDER": "#d3dae3", "BORDER_STRONG": "#aab6c4", "RULE": "#c6d0dc", "DIALOG_EDGE": "#8da1b8",
    "TEXT": "#2b3644", "TEXT_STRONG": "#1b2531", "TEXT_MUTED": "#66768a",
    "ACC": "#2f6fd1", "GROUP_TITLE": "#1f56ab",
    "TITLE_BG": "#ffffff", "TITLE_LINE": "#2f6fd1", "TITLE_TEXT": "#1d3c6e",
    "HOVER_BG": "#e6effc", "HOVER_EDGE": "#9dbbe8", "PRESS_SOFT": "#d6e4f8",
    "BTN_TEXT": "#1f2d3d", "BTN_TOP": "#ffffff", "BTN_BOTTOM": "#edf1f6", "BTN_EDGE": "#b3bfcd",
    "PRESS_TEXT": "#ffffff", "PRESS_BG": "#2f6fd1", "PRESS_EDGE": "#2459aa",
    "CHECKED_TEXT": "#1d4f9e",
    "DISABLED_TEXT": "#9aa5b1", "DISABLED_BG": "#f1f3f6", "DISABLED_EDGE": "#d6dce3",
    "FIELD_BG": "#ffffff", "FIELD_EDGE": "#b3bfcd", "READONLY_BG": "#f5f7fa",
    "SEL_TEXT": "#ffffff", "SEL_BG": "#2f6fd1",
    "GROOVE": "#dfe5ec", "HANDLE": "#ffffff", "SCROLL": "#bcc6d2", "SCROLL_HOVER": "#93a3b6",
    "STATUS_BG": "#dfe5ec", "STATUS_TEXT": "#2b3644",
    "PANEL_TITLE_TOP": "#3479dd", "PANEL_TITLE_BOTTOM": "#275fb6", "PANEL_TITLE_LINE": "#1f4f99",
    "PANEL_BODY": "#ffffff", "PANEL_BTN": "#4672c4", "PANEL_BTN_EDGE": "#3a62ad",
    "PANEL_BTN_TEXT": "#ffffff", "PANEL_BTN_HOVER": "#3d68b8",
    "SBUS_LIT": "#4672c4", "SBUS_LIT_TEXT": "#ffffff", "SBUS_PLAIN": "#ffffff", "SBUS_PLAIN_TEXT": "#000000",
}

NIGHT = {
    "THEME_TITLE": "night", "SFX": "_night",
    "BG": "#0b0d0f", "SURFACE": "#0f1215", "CARD": "#14181c", "NAV_BG": "#111417",
    "BORDER": "#242b31", "BORDER_STRONG": "#353e46", "RULE": "#2a3238", "DIALOG_EDGE": "#39434b",
    "TEXT": "#8d98a1", "TEXT_STRONG": "#a9b3bb", "TEXT_MUTED": "#6b757e",
    "ACC": "#6f9a6a", "GROUP_TITLE": "#7fa379",
    "TITLE_BG": "#0f1215", "TITLE_LINE": "#3f5a3d", "TITLE_TEXT": "#9aa5ae",
    "HOVER_BG": "#1a2119", "HOVER_EDGE": "#4d6a4a", "PRESS_SOFT": "#1d2a1d",
    "BTN_TEXT": "#a3adb5", "BTN_TOP": "#1a1f24", "BTN_BOTTOM": "#151a1e", "BTN_EDGE": "#2e363d",
    "PRESS_TEXT": "#e0c99e", "PRESS_BG": "#3a2f1a", "PRESS_EDGE": "#a57d3c",
    "CHECKED_TEXT": "#9dbf97",
    "DISABLED_TEXT": "#4b545c", "DISABLED_BG": "#111417", "DISABLED_EDGE": "#1f252a",
    "FIELD_BG": "#101316", "FIELD_EDGE": "#2e363d", "READONLY_BG": "#0d1012",
    "SEL_TEXT": "#d5ddd6", "SEL_BG": "#3f5a3d",
    "GROOVE": "#1f252a", "HANDLE": "#1a1f24", "SCROLL": "#2c343b", "SCROLL_HOVER": "#3d474f",
    "STATUS_BG": "#0d1012", "STATUS_TEXT": "#8d98a1",
    "PANEL_TITLE_TOP": "#1b231b", "PANEL_TITLE_BOTTOM": "#151b15", "PANEL_TITLE_LINE": "#2f3f2e",
    "PANEL_BODY": "#0f1215", "PANEL_BTN": "#1f2a1f", "PANEL_BTN_EDGE": "#3f5a3d",
    "PANEL_BTN_TEXT": "#a9c2a4", "PANEL_BTN_HOVER": "#263526",
    "SBUS_LIT": "#3f5a3d", "SBUS_LIT_TEXT": "#d5ddd6", "SBUS_PLAIN": "#1a1f24", "SBUS_PLAIN_TEXT": "#8d98a1",
}


def fill(template, palette):
    def sub(m):
        key = m.group(1)
        if key not in palette:
            raise KeyError("no colour for @%s@" % key)
        return palette[key]
    text = re.sub(r"@([A-Z_]+)@", sub, template)
    text.encode("ascii")  # the sheets stay ASCII
    return text


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..")
    here = os.path.join(root, "data", "art", "qss")
    out = os.path.join(root, "data", "res")
    app = open(os.path.join(here, "app.qss.in"), encoding="utf-8").read()
    dlg = open(os.path.join(here, "setting.qss.in"), encoding="utf-8").read()
    panel = open(os.path.join(here, "panel.qss.in"), encoding="utf-8").read()
    for name, template, palette in (("common.qss", app, DAY), ("night.qss", app, NIGHT),
                                    ("setting_day.qss", dlg, DAY), ("setting_night.qss", dlg, NIGHT),
                                    ("panel_day.qss", panel, DAY), ("panel_night.qss", panel, NIGHT)):
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(fill(template, palette))
    print("wrote 6 style sheets")


if __name__ == "__main__":
    main()
