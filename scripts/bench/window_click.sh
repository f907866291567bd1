#!/usr/bin/env bash
# The window's answer to a click, part of scripts/bench-window: the real pointer clicks the
# header's theme button of the real window under Xvfb, and the row gives the time from the click
# (taken just before xdotool sends it) until the frame that draws its change is done (goal under
# 100 ms), beside the time to the page's click event and to the button's change (the page side,
# scripts/bench/window_click.js), at rest and while a batch converts the photos given on every
# core. Each figure includes the start of one xdotool process.
# usage: window_click.sh PROGRAM PHOTO...   (the test build of the program, corvela-test)
set -euo pipefail
program="$1"
shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/window_session.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Twenty of each photo under names of their own (hard links where the file system allows).
mkdir -p "$tmp/photos" "$tmp/out"
n=0
for ((copy = 1; copy <= 20; copy++)); do
  for photo in "$@"; do
    n=$((n + 1))
    ln "$photo" "$tmp/photos/photo_$n.jpg" 2>/dev/null || cp "$photo" "$tmp/photos/photo_$n.jpg"
  done
done
files="$(python3 -c 'import json,sys; print(json.dumps({"photos": sys.argv[2:], "output": sys.argv[1]}))' \
  "$tmp/out" "$tmp"/photos/*.jpg)"

run_session "$here/window_click.js" 300 KIV_TEST_DROP_FILES="$files" CLICKS="$tmp/clicks.txt" <<'SESSION'
#!/usr/bin/env bash
# Inside the X session: the program, and the pointer and clicks the page asks for.
source "$HERE/window_session.sh"
on_note() {
  case "$1" in
    pointer) point_at "$2" "$3" ;;
    clicks)
      for ((c = 0; c < $3; c++)); do
        echo "$2 $(date +%s%3N)" >>"$CLICKS"
        xdotool click 1
        sleep 0.7
      done
      ;;
  esac
}
answer_notes 2400
SESSION

report="$(page_report CLICKS "$tmp/out.txt")"
cat <<TITLE
Real window under Xvfb: a real click on the theme button until the frame that draws it is
done (goal under 100 ms), at rest and during a batch of $n photos on every core; medians
beside: to the page's click event and to the button's change; load average at the end
$(cut -d' ' -f1-3 /proc/loadavg)
TITLE
python3 - "$report" "$tmp/clicks.txt" <<'PY' | column -t -s $'\t'
import json, sys
d = json.loads(sys.argv[1])
noted = [line.split() for line in open(sys.argv[2])]
clicks = {what: [int(at) for w, at in noted if w == what] for what in ("rest", "batch")}
print("row\tclicks\tmedian ms\tworst ms\tevent ms\tchange ms\tnote")
median = lambda v: sorted(v)[len(v) // 2] if v else -1
since = lambda times, at: [a - c for c, a in zip(times, at)]
for what in ("rest", "batch"):
    times, paints = clicks[what], d["paints"][what]
    gaps = since(times, paints)
    to_event = median(since(times, d["events"][what]))
    to_change = median(since(times, d["changes"][what]))
    note = ""
    if what == "batch":
        during = sum(1 for p in paints if d["batchEnd"] and p < d["batchEnd"])
        note = "%d of them before the batch ended; %d photos done, %d failed" % (during, d["processed"], d["failed"])
    if len(paints) < len(times):
        note += " (%d clicks showed no change)" % (len(times) - len(paints))
    if gaps:
        print("%s\t%d\t%d\t%d\t%d\t%d\t%s" % (what, len(gaps), median(gaps), max(gaps), to_event,
                                             to_change, note))
    else:
        print("%s\t0\t?\t?\t?\t?\t%s" % (what, note))
PY
