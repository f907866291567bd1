#!/bin/sh
# Starts the test build of the program under a private X server and session bus, twice with
# the same data folder: the page script checks the bridge, the grants, events, the served files
# and the theme start-up; the second start checks that local storage was kept. Then the
# start-up failure path. The screenshot of the first run is left in OUT_DIR.
# usage: functional_test.sh PROGRAM SCRIPT OUT_DIR
set -u
program="$1" script="$2" out="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
# The toolkit keeps caches alive until exit; leak reports about them say nothing about us.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export KIV_TEST_SCRIPT="$script" KIV_TEST_TIMEOUT=45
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
