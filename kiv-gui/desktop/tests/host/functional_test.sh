#!/bin/sh
# Starts the test build of the program in a private session (support/private-session: a private
# X server and session bus, private HOME and XDG folders), twice with the same data folder: the page script checks the bridge, the grants, events, the served files
# and the theme start-up; the second start checks that local storage was kept. Then the
# start-up failure path. The screenshot of the first run is left in OUT_DIR.
# With a drag source helper and xdotool, two file drags check the drop notifications.
# The program's version, KIV_VERSION (from the build's project() line), reaches the page script
# as the constant kivVersion.
# usage: functional_test.sh PROGRAM SCRIPT OUT_DIR [DRAG_SOURCE DROP_SCRIPT]
set -u
program="$1" script="$2" out="$3" drag_source="${4:-}" drop_script="${5:-}"
session="$(cd "$(dirname "$0")" && pwd)/../support/private-session"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
: "${KIV_VERSION:?the build passes the program version}"
# Generous: on a loaded machine (tests running side by side on two cores) a start takes long.
export KIV_TEST_SCRIPT="$script" KIV_TEST_TIMEOUT=120
failed=0

# Every start runs in the same private session folder, $tmp.
start() {
  "$session" "$tmp" "$program" >"$tmp/out.txt" 2>"$tmp/err.txt"
  code=$?
  grep -v -e '^CONSOLE' -e '^SpiRegistry' -e '^\s*$' "$tmp/out.txt" || true
}

echo "== first start"
KIV_TEST_PHASE=first KIV_TEST_EARLY_EVENTS=1 KIV_TEST_SCREENSHOT="$out/corvela-window.png" start
if [ "$code" -ne 0 ]; then echo "first start ended with $code"; cat "$tmp/err.txt"; failed=1; fi
if [ ! -s "$out/corvela-window.png" ]; then echo "no screenshot"; failed=1; fi

echo "== second start, same data folder"
KIV_TEST_PHASE=restart start
if [ "$code" -ne 0 ]; then echo "second start ended with $code"; cat "$tmp/err.txt"; failed=1; fi

if [ -n "$drag_source" ] && command -v xdotool >/dev/null; then
  echo "== file drags"
  mkdir -p "$tmp/in"
  : >"$tmp/in/a.png"
  : >"$tmp/in/with space.jpg"
  cat >"$tmp/drag.sh" <<'DRAG'
#!/bin/sh
# Runs inside the X session: the drag source, the program, and the pointer moves.
"$DRAG_SOURCE" "$DROP_DIR/a.png" "$DROP_DIR/with space.jpg" &
source_pid=$!
"$PROGRAM" &
program_pid=$!
i=0
while [ ! -e "$KIV_TEST_READY_FILE" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
# GTK starts a drag only after the pointer has moved past a threshold with the button down.
drag() {
  xdotool mousemove 1400 100 sleep 0.2 mousedown 1 sleep 0.1 mousemove 1390 110 sleep 0.1 \
    mousemove 1350 150 sleep 0.2 mousemove 640 400 sleep 0.3 mousemove 650 410 sleep 0.3 "$@"
}
drag mouseup 1
sleep 0.3
drag mousemove 1400 100 sleep 0.3 mousemove 1410 110 sleep 0.3 mouseup 1
wait $program_pid
code=$?
kill $source_pid 2>/dev/null
exit $code
DRAG
  chmod +x "$tmp/drag.sh"
  KIV_TEST_SCRIPT="$drop_script" KIV_TEST_PHASE=drop KIV_TEST_READY_FILE="$tmp/ready" DROP_DIR="$tmp/in" \
    KIV_TEST_DROP_FILES="[\"$tmp/in/a.png\",\"$tmp/in/with space.jpg\"]" \
    DRAG_SOURCE="$drag_source" PROGRAM="$program" \
    "$session" "$tmp" "$tmp/drag.sh" >"$tmp/out.txt" 2>"$tmp/err.txt"
  code=$?
  grep -v -e '^CONSOLE' -e '^SpiRegistry' -e '^\s*$' "$tmp/out.txt" || true
  if [ "$code" -ne 0 ]; then echo "the drag run ended with $code"; cat "$tmp/err.txt"; failed=1; fi
fi

echo "== context that fails to build"
KIV_TEST_FAIL_CONTEXT=1 "$session" --no-display "$tmp" "$program" >"$tmp/out.txt" 2>"$tmp/err.txt"
code=$?
expected="corvela: the application context failed during its creation"
if [ "$code" -ne 101 ] || [ "$(cat "$tmp/err.txt")" != "$expected" ]; then
  echo "FAIL exit code $code, standard error:"; cat "$tmp/err.txt"; failed=1
else
  echo "ok   exit code 101 and one line on standard error"
fi
exit $failed
