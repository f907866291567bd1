#!/usr/bin/env bash
# Sourced by scripts/bench/window_*.sh and by the scripts they run inside the X session.
#
# Inside the session, answer_notes TICKS starts the program and answers each note its page leaves
# in $KIV_TEST_READY_FILE, a line "WHAT A B", by calling on_note WHAT A B (the sourcing script
# defines it), until the program ends or no note comes for TICKS times 0.05 s. $PROGRAM, $OUT
# (the program's output) and $KIV_TEST_READY_FILE come from the environment; $pid is the
# program's while it runs.

window=
# point_at X Y: rests the real pointer on that point of the window, as the page sees it, reached
# in two moves, as a hand would.
point_at() {
  [ -n "$window" ] || window="$(xdotool search --onlyvisible --name '^Corvela' | head -n 1)"
  xdotool mousemove ${window:+--window "$window"} $(($1 - 8)) $(($2 - 8))
  sleep 0.3
  xdotool mousemove ${window:+--window "$window"} "$1" "$2"
}

answer_notes() {  # answer_notes TICKS
  "$PROGRAM" >"$OUT" 2>/dev/null &
  pid=$!
  while kill -0 $pid 2>/dev/null; do
    local i=0 what a b
    while [ ! -e "$KIV_TEST_READY_FILE" ] && kill -0 $pid 2>/dev/null && [ $i -lt "$1" ]; do
      sleep 0.05
      i=$((i + 1))
    done
    [ -e "$KIV_TEST_READY_FILE" ] || break
    read -r what a b <"$KIV_TEST_READY_FILE"
    rm -f "$KIV_TEST_READY_FILE"
    on_note "$what" "$a" "$b"
  done
  wait $pid || true
}

# Outside: run_session PAGE_SCRIPT SECONDS [NAME=VALUE...] <SCRIPT runs the script it reads in a
# private X session (tests/support/private-session), for the test build $program that runs
# PAGE_SCRIPT, with the names given put in the environment besides; the program's output goes to
# $tmp/out.txt.
run_session() {
  local page="$1" seconds="$2"
  shift 2
  cat >"$tmp/session.sh"
  chmod +x "$tmp/session.sh"
  env WEBKIT_DISABLE_DMABUF_RENDERER=1 KIV_TEST_TIMEOUT="$seconds" KIV_TEST_SCRIPT="$page" \
    KIV_TEST_READY_FILE="$tmp/ready" HERE="$here" PROGRAM="$program" OUT="$tmp/out.txt" "$@" \
    ${KIV_BENCH_WINDOW_NICE:+nice -n "$KIV_BENCH_WINDOW_NICE"} \
    "$here/../../kiv-gui/desktop/tests/support/private-session" "$tmp/session" "$tmp/session.sh" \
    >/dev/null 2>&1
}

# Outside, after the session: page_report NAME OUT prints the report the page gave on the
# program's output OUT (the line that starts with "NAME "), or fails saying what came instead.
page_report() {
  local report
  report="$(sed -n "s/^$1 //p" "$2")"
  if [ -z "$report" ]; then
    echo "$(basename "$0"): the window gave no report: $(grep -m1 -e "$1-FAILED" -e 'test:' "$2" || true)" >&2
    return 1
  fi
  echo "$report"
}
