#!/bin/sh
# Starts the test build of the program under a private X server and session bus, twice with
# the same data folder: the page script checks the bridge, the grants, events, the served files
# and the theme start-up; the second start checks that local storage was kept. Then the
# start-up failure path. The screenshot of the first run is left in OUT_DIR.
# With a drag source helper and xdotool, two file drags check the drop notifications.
# The program's version, KIV_VERSION (from the build's project() line), reaches the page script
# as the constant kivVersion.
# usage: functional_test.sh PROGRAM SCRIPT OUT_DIR [DRAG_SOURCE DROP_SCRIPT]
set -u
program="$1" script="$2" out="$3" drag_source="${4:-}" drop_script="${5:-}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
# The toolkit keeps caches alive until exit; leak reports about them say nothing about us.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/../webkit.ubsan-suppressions"
printf 'const kivVersion = "%s";\n' "${KIV_VERSION:?the build passes the program version}" >"$tmp/script.js"
cat "$script" >>"$tmp/script.js"
# Generous: on a loaded machine (tests running side by side on two cores) a start takes long.
export KIV_TEST_SCRIPT="$tmp/script.js" KIV_TEST_TIMEOUT=120
failed=0

start() {
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" dbus-run-session -- "$program" >"$tmp/out.txt" 2>"$tmp/err.txt"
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
    xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" dbus-run-session -- "$tmp/drag.sh" >"$tmp/out.txt" 2>"$tmp/err.txt"
  code=$?
  grep -v -e '^CONSOLE' -e '^SpiRegistry' -e '^\s*$' "$tmp/out.txt" || true
  if [ "$code" -ne 0 ]; then echo "the drag run ended with $code"; cat "$tmp/err.txt"; failed=1; fi
fi

echo "== context that fails to build"
KIV_TEST_FAIL_CONTEXT=1 "$program" >"$tmp/out.txt" 2>"$tmp/err.txt"
code=$?
expected="corvela: the application context failed during its creation"
if [ "$code" -ne 101 ] || [ "$(cat "$tmp/err.txt")" != "$expected" ]; then
  echo "FAIL exit code $code, standard error:"; cat "$tmp/err.txt"; failed=1
else
  echo "ok   exit code 101 and one line on standard error"
fi
exit $failed
