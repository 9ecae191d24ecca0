#!/usr/bin/env bash
# Runs one GUI test program on an X display of its own: a fresh Xvfb with one 1920x1080x24
# screen (VISTREL_SCREEN_SIZE, e.g. 1366x768x24, gives another, and VISTREL_SCREEN_DPI its dots
# per inch instead of Xvfb's 100), started for this test and ended with it. Tests that run at the same time then never
# see each other's windows (stacking, which top-level is under a point), pointer moves, focus or
# screen contents. The program and the processes it starts get DISPLAY set to that server.
#
# Usage: own_display.sh <program> [arguments...]
# VISTREL_SHARED_DISPLAY=1 runs the program on the DISPLAY it is given instead (to watch a test).
set -u

if [ "${VISTREL_SHARED_DISPLAY:-0}" = "1" ]; then
  exec "$@"
fi

# -displayfd: the server picks a free display number itself and writes it once it accepts
# connections, so parallel starts never race for the same number.
dpi=()
if [ -n "${VISTREL_SCREEN_DPI:-}" ]; then
  dpi=(-dpi "$VISTREL_SCREEN_DPI")
fi
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 "${VISTREL_SCREEN_SIZE:-1920x1080x24}" "${dpi[@]}" -nolisten tcp -noreset 2>/dev/null; }
xvfb_pid=$XVFB_PID
num=""
if ! read -r -t 30 num <&"${XVFB[0]}" || [ -z "$num" ]; then
  echo "own_display.sh: Xvfb did not start" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$num"
unset XAUTHORITY  # a cookie file given for another display does not apply here

"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
rc=$?
# wait returns early when a trapped signal arrives: wait again for the real status.
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
  rc=$?
done
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ]; then
  # The test died of a signal: die of the same one, so the runner reports it as such.
  trap - TERM INT
  kill -s "$((rc - 128))" $$
fi
exit "$rc"
