#!/usr/bin/env bash
# Installs every Debian package the station, its tests and its tools need.
# Idempotent: when everything is already there it prints nothing and touches nothing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5charts5-dev
  qtmultimedia5-dev libqt5multimedia5-plugins libqt5opengl5-dev qtwebengine5-dev
  qttools5-dev qttools5-dev-tools libqt5svg5-dev qt5-image-formats-plugins
  # the X connection (the window manager's close while a modal dialog is up)
  libqt5x11extras5-dev libxcb1-dev
  # Qt's own texts (file dialogs, standard buttons) in the station's language
  qttranslations5-l10n
  # video
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libavdevice-dev libavfilter-dev ffmpeg libsdl2-dev libsdl2-ttf-dev
  # map
  libopenscenegraph-dev openscenegraph xplanet-images
  # link
  libasio-dev
  # display, fonts, images rendered at build time
  xvfb xauth xfonts-base fonts-wqy-microhei fonts-dejavu-core librsvg2-bin imagemagick
  # real pointer checks: a window manager, pointer moves, the X server's cursor
  openbox xdotool x11-utils libx11-dev libxfixes-dev
  # the start-up test of the shipped station: a compositing manager, screen grabs read with
  # numpy and PIL, English and Chinese words read with tesseract
  xcompmgr python3-numpy python3-pil tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
  # and the widgets' own texts, roles and places read as a screen reader does: a session bus
  # of the test's own, the accessibility bus with its registry, and their Python client
  dbus-daemon at-spi2-core python3-pyatspi
  # "打开文件夹" and the notices' openers: the desktop's opener (xdg-open), which tells file
  # types with `file` where no desktop environment runs, and programs registered for what the
  # station opens: folders (pcmanfm), snapshots (imagemagick above), recordings (mpv)
  xdg-utils file pcmanfm mpv
  # test peers: GStreamer RTSP server for Python
  python3 python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad gstreamer1.0-libav
  # fuzzing
  clang libclang-rt-14-dev
  # a test that hangs: Qt Test's watchdog prints the stacks of its threads through gdb
  gdb
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
