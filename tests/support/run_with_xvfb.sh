#!/usr/bin/env bash
# Runs one command on a fresh virtual display of 1920 x 1080 (or the size in
# TALLION_SCREEN), stopping the display afterwards. Xvfb picks a free display
# number itself, so several of these can run side by side.
set -u
screen=${TALLION_SCREEN:-1920x1080x24}
fifo=$(mktemp -u) && mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
display=""
read -r -t 20 display <"$fifo" || true
if [ -z "$display" ]; then
  echo "run_with_xvfb: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
