#!/usr/bin/env bash
# Redraws every icon of the station from data/art/icons.py (SVG sources in data/art/svg/,
# PNGs in data/res/ and src/resources/pic/) and, with --sheet, a contact sheet of them all
# on day and night backgrounds in data/art/contact-sheet.png (not committed).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
python3 "$top/data/art/icons.py" "$top"
python3 "$top/data/art/qss/make_qss.py" "$top"
if [ "${1:-}" = "--sheet" ]; then
  bash "$top/data/art/contact_sheet.sh"
fi
