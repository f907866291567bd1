#!/bin/bash
# Runs one real-window scenario: the test build of the program in a private session
# (support/private-session: a private X server and session bus, private HOME and XDG folders),
# the page driven by the shared helpers plus the scenario file. The screenshot taken at the scenario's end goes to OUT_DIR/<name>.png.
#
# A scenario NAME.js may have an outside script NAME.sh, sourced inside the X session while the
# program runs. It may use:
#   wait_ready                 waits until the page calls ui.outside() (then clears the signal)
#   set_system_scheme dark|light   switches the desktop's colour scheme (GTK theme name through
#                              the XSETTINGS manager), as a user changing the system setting
#   xdotool ...                real pointer and keys on the window
# usage: run_scenario.sh PROGRAM SCENARIO.js OUT_DIR
set -u
program="$1" scenario="$2" out="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
name="$(basename "$scenario" .js)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# The program's version, KIV_VERSION (from the build's project() line), is the constant kivVersion
# (the launcher declares it).
: "${KIV_VERSION:?the build passes the program version}"
cat "$here/scenario-helpers.js" "$scenario" >"$tmp/script.js"
export KIV_TEST_SCRIPT="$tmp/script.js" KIV_TEST_TIMEOUT="${KIV_TEST_TIMEOUT:-60}"
export KIV_TEST_SCREENSHOT="$out/$name.png" KIV_TEST_READY_FILE="$tmp/ready"
export KIV_SCENARIO_OUTSIDE="${scenario%.js}.sh" KIV_XSETTINGS="$tmp/xsettings" PROGRAM="$program"
rm -f "$KIV_TEST_SCREENSHOT"

cat >"$tmp/session.sh" <<'SESSION'
#!/bin/bash
# Inside the X session: the settings manager, the program, and the scenario's outside script.
set_system_scheme() {
  local theme=Adwaita
  [ "$1" = dark ] && theme=Adwaita-dark
  printf 'Net/ThemeName "%s"\n' "$theme" >"$KIV_XSETTINGS"
  [ -n "${xsettings_pid:-}" ] && kill -HUP "$xsettings_pid"
}
wait_ready() {
  local i=0
  while [ ! -e "$KIV_TEST_READY_FILE" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
  rm -f "$KIV_TEST_READY_FILE"
}
xsettings_pid=
set_system_scheme "${KIV_SYSTEM_SCHEME:-light}"
if command -v xsettingsd >/dev/null; then
  xsettingsd -c "$KIV_XSETTINGS" 2>/dev/null &
  xsettings_pid=$!
  sleep 0.3
fi
"$PROGRAM" &
program_pid=$!
if [ -f "$KIV_SCENARIO_OUTSIDE" ]; then
  # shellcheck disable=SC1090
  . "$KIV_SCENARIO_OUTSIDE"
fi
wait $program_pid
code=$?
[ -n "$xsettings_pid" ] && kill "$xsettings_pid" 2>/dev/null
exit $code
SESSION
chmod +x "$tmp/session.sh"

echo "== $name"
"$here/../support/private-session" "$tmp" "$tmp/session.sh" >"$tmp/out.txt" 2>"$tmp/err.txt"
code=$?
grep -v -e '^CONSOLE' -e '^SpiRegistry' -e '^\s*$' "$tmp/out.txt" || true
failed=0
if [ "$code" -ne 0 ]; then echo "the program ended with $code"; cat "$tmp/err.txt"; failed=1; fi
if [ ! -s "$KIV_TEST_SCREENSHOT" ]; then echo "no screenshot"; failed=1; fi
exit $failed
