#!/usr/bin/env bash
# The window with a long list, part of scripts/bench-window: a folder of 1,000 files (980 small
# PNGs, 20 that cannot be read: text files and cut-off JPEGs under image names) dropped onto the
# real window under Xvfb, then
#   idle   the processor time of the program and its WebKit processes together, as a share of
#          one core, while the window rests at the top and at the bottom of the list: three 5 s
#          windows in a row at each place, starting 10 s after the scroll (what the scroll set off
#          dies away by then), their median and their highest
#   search the time from a keystroke in the search box to the frame after it (typing "photo_01"
#          and taking it back, three times)
#   pointer the same processor time with the real pointer resting over each scrolling area: the
#          file list, the options column, an open help page and an open settings tab (each the
#          one that overflows the most), from 10 s after the pointer came to rest
# The page side is scripts/bench/window_list.js.
# usage: window_list.sh PROGRAM   (the test build of the program, corvela-test)
set -euo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/window_session.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

folder="$tmp/list"
python3 - "$folder" <<'PY'
import os, struct, sys, zlib
folder = sys.argv[1]
os.makedirs(folder)
def png(w, h, seed):
    rows = b"".join(b"\0" + bytes(v for x in range(w)
                                   for v in ((x * 5 + seed) & 255, (y * 7) & 255, (x + y + seed * 3) & 255))
                    for y in range(h))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
for i in range(1, 981):
    with open(os.path.join(folder, "photo_%04d.png" % i), "wb") as f:
        f.write(png(96, 64, i))
for i in range(1, 11):
    with open(os.path.join(folder, "broken_%02d.png" % i), "w") as f:
        f.write("not an image\n")
    with open(os.path.join(folder, "cut_%02d.jpg" % i), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00")
PY

run_session "$here/window_list.js" 480 KIV_TEST_DROP_FILES="[\"$folder\"]" CPU="$tmp/cpu.txt" <<'SESSION'
#!/usr/bin/env bash
# Inside the X session: the program, and the processor time of it and its children.
cpu_share() {  # cpu_share PID SECONDS: per cent of one core used by PID and its descendants
  python3 - "$1" "$2" <<'PY'
import os, sys, time
root, seconds = int(sys.argv[1]), float(sys.argv[2])
def ticks():
    parent, used = {}, {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                rest = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parent[int(d)] = int(rest[1])
        used[int(d)] = int(rest[11]) + int(rest[12])
    def ours(p):
        while p > 1:
            if p == root:
                return True
            p = parent.get(p, 0)
        return False
    return {p: t for p, t in used.items() if ours(p)}
before = ticks()
time.sleep(seconds)
after = ticks()
spent = sum(t - before.get(p, 0) for p, t in after.items())
print("%.2f" % (spent / os.sysconf("SC_CLK_TCK") / seconds * 100))
PY
}
source "$HERE/window_session.sh"
on_note() {
  case "$1" in
    measure) echo "$2 $(cpu_share "$pid" 5)" >>"$CPU" ;;
    pointer) point_at "$2" "$3" ;;
  esac
}
answer_notes 1200
SESSION

report="$(page_report LIST "$tmp/out.txt")"
echo "Real window under Xvfb with 1,000 listed files (20 unreadable): processor time at rest"
echo "(program and WebKit processes, per cent of one core, median and highest of three 5 s windows"
echo "from 10 s after the scroll or after the pointer came to rest; goal under 2), and keystroke"
echo "to the next frame in the search box (goal 50 ms); load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$report" "$tmp/cpu.txt" <<'PY' | column -t -s $'\t'
import json, sys
d = json.loads(sys.argv[1])
cpu = {}
for line in open(sys.argv[2]):
    where, share = line.split()
    cpu.setdefault(where, []).append(float(share))
print("row\tfigure\tnote")
for where in ("top", "bottom"):
    note = "" if d[where + "Settled"] else "thumbnails still pulsing after 20 s"
    if d[where + "Animations"]:
        note += " %d animations running" % d[where + "Animations"]
    shares = sorted(cpu.get(where, []))
    figure = "%.2f %% (highest %.2f)" % (shares[len(shares) // 2], shares[-1]) if shares else "?"
    print("idle, scrolled to the %s\t%s\t%s" % (where, figure, note))
print("search keystroke, median\t%d ms\t%d keys" % (d["keyMedianMs"], d["keys"]))
print("search keystroke, worst\t%d ms\t" % d["keyWorstMs"])
places = {"list": "the file list", "options": "the options column",
          "help": "a help page (%s)" % d["helpPage"], "settings": "a settings tab (%s)" % d["settingsTab"]}
for where, place in places.items():
    shares = sorted(cpu.get(where, []))
    figure = "%.2f %% (highest %.2f)" % (shares[len(shares) // 2], shares[-1]) if shares else "?"
    note = "%d px to scroll" % d[where + "Overflow"]
    if not d[where + "Arrived"]:
        note += ", the page never saw the pointer arrive"
    if d[where + "Animations"]:
        note += ", %d animations running" % d[where + "Animations"]
    print("pointer resting over %s\t%s\t%s" % (place, figure, note))
PY
