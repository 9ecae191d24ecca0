#!/usr/bin/env bash
# Contact sheet of every icon on the backgrounds it is shown on, for a visual check.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/data/art/contact-sheet.png}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
res=$top/data/res; pic=$top/src/resources/pic
day=$(ls $res/*.png | grep -v '_night\|icon_player\|icon_tip\|icon_app')
night=$(ls $res/*_night.png)
sheet() { # name background text-colour files...
  local name=$1 bg=$2 fg=$3; shift 3
  montage -label '%t' -font DejaVu-Sans -pointsize 10 -fill "$fg" "$@" -background "$bg" -geometry 90x90+10+6 \
    -tile 8x "$tmp/$name.png"
}
sheet day '#ffffff' '#333333' $day $res/icon_app.png $(ls $res/qss/*.png | grep -v _night)
sheet night '#0f1215' '#9aa5ae' $night $(ls $res/qss/*_night.png)
sheet video '#5a5a5a' '#eeeeee' $res/icon_player_*.png $res/icon_tip_*.png $pic/btnPage*.png $top/data/art/earth/*.png
sheet pad '#f4f6f9' '#333333' $pic/up_* $pic/down_* $pic/left_* $pic/right_*
sheet padn '#121619' '#9aa5ae' $pic/up_* $pic/down_* $pic/left_* $pic/right_*
convert "$tmp/day.png" "$tmp/night.png" "$tmp/video.png" "$tmp/pad.png" "$tmp/padn.png" \
  -background '#808080' -gravity west -append "$out"
echo "$out"
