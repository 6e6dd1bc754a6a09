#!/bin/sh
# Runs a program of the library with its window on an X server of its own (Xvfb, on the display
# the server picks) and prints the executable of the process that shows the window whose title
# begins with TITLE, looked for while the program runs, then the program's exit status:
#   <executable>
#   status <n>
# The program's standard error is this script's. Every wait is bounded, the program's by its own
# end.
# usage: window_owner.sh PROGRAM TITLE
set -u
program=$1
title=$2
display_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp 3>"$display_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$display_file"' EXIT
# The server writes its display's number once it listens: 10 s.
for _ in $(seq 500); do
  [ -s "$display_file" ] && break
  sleep 0.02
done
[ -s "$display_file" ] || { echo "no X server" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$display_file")
export DISPLAY

# At a quarter of real time the program's 70 frames keep its window 4 s, in which it is looked for
# every 20 ms.
BLITMARK_DISPLAY=window BLITMARK_SPEED=25 "$program" </dev/null >/dev/null &
run=$!
window=
for _ in $(seq 3000); do
  window=$(xdotool search --name "^$title" 2>/dev/null | head -n 1)
  [ -z "$window" ] && kill -0 "$run" 2>/dev/null || break
  sleep 0.02
done
if [ -n "$window" ]; then
  readlink "/proc/$(xdotool getwindowpid "$window")/exe"
fi
wait "$run"
echo "status $?"
