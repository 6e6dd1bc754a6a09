#!/usr/bin/env bash
# blitmark-dosbox refuses what it cannot pass on as it was given, and says why in one line that
# ends with the reason: a line end in an argument, a folder name or the temporary folder would
# end a line of the batch file or of DOSBox's settings, and what follows it would run as DOSBox
# commands of its own (MOUNT reaches the host's files).
# usage: blitmark_dosbox_refusals_test.sh BLITMARK-DOSBOX PROGRAM.EXE WORK-DIR
set -uo pipefail
script=${1:?} program=${2:?} work=${3:?}
rm -rf "$work"
mkdir -p "$work/victim"
failures=0

# check NAME EXPECTED-STATUS EXPECTED-MESSAGE COMMAND...: the status, the whole of standard error,
# and the file that a command slipped past a refusal would delete still there.
check() {
  local name=$1 expected_status=$2 expected_message=$3
  shift 3
  echo keep >"$work/victim/PRECIOUS.TXT"
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local status=$?
  local message
  # the temporary folder's name made up by mktemp, as its template
  message=$(sed 's/blitmark-dosbox\.[A-Za-z0-9]\{6\}/blitmark-dosbox.XXXXXX/' "$work/err.txt")
  if [ "$status" != "$expected_status" ] || [ "$message" != "$expected_message" ] ||
    [ ! -f "$work/victim/PRECIOUS.TXT" ]; then
    echo "FAIL $name: status $status (expected $expected_status), standard error:"
    echo "$message"
    echo "expected: $expected_message"
    [ -f "$work/victim/PRECIOUS.TXT" ] || echo "and the file planted was deleted"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

hostile=$'-w1\r\nmount d '"$work/victim"$'\r\ndel d:\\PRECIOUS.TXT\r\nrem'
check "an argument with a line end" 2 \
  "blitmark-dosbox: an argument with a control character cannot be given to a DOS program: $(printf '%q' "$hostile")" \
  "$script" --headless --timeout 60 "$program" "$hostile"

escape=$'-w1\e]0;title\a'
check "an argument with an escape" 2 \
  "blitmark-dosbox: an argument with a control character cannot be given to a DOS program: $(printf '%q' "$escape")" \
  "$script" --headless --timeout 60 "$program" "$escape"

folder=$'folder\nmount d '"$work/victim"
mkdir -p "$work/$folder"
echo '@echo off' >"$work/$folder/RUN.BAT"
check "a folder with a line end" 2 \
  "blitmark-dosbox: a folder or batch name with \" or a control character cannot be given to DOSBox: $(printf '%q' "$work/$folder/RUN.BAT")" \
  "$script" --headless --timeout 60 --folder "$work/$folder" --batch RUN.BAT

temporary=$'temporary\n[autoexec]'
mkdir -p "$work/$temporary"
check "a temporary folder with a line end" 2 \
  "blitmark-dosbox: a folder name with \" or a control character cannot be given to DOSBox: $(printf '%q' "$work/$temporary/blitmark-dosbox.XXXXXX/captures")" \
  env TMPDIR="$work/$temporary" "$script" --headless --timeout 60 \
  "$program" -w1

# A status given with a failure is the exit status alone, not a word of the message.
check "no DOSBox on the path" 127 \
  "blitmark-dosbox: no dosbox on this machine (Debian's package: dosbox)" \
  env PATH=/nonexistent /bin/bash "$script" --headless "$program" -w1

exit $((failures != 0))
