# Main-loop rows of scripts/bench-window, sourced by it after its window rows (it sets $root,
# $program, $tmp and $window_rounds, and its window function starts the program). The real
# window under Xvfb, with a page script (scripts/bench/window_stalls.js):
#   scan    scan_folder of a folder of small PNGs answers with every file (KIV_BENCH_STALL_FILES,
#           default 20,000)
#   batch   resize_batch of the paths that scan listed (three events per file)
#   batch-args     a resize_batch argument of 100,000 paths (about 6 MB), refused once read for
#                  its missing pipeline: the argument's way in alone
#   service-21MB   a service call (dialog.message) with a 21 MB argument, refused for its length
#   unknown-21MB   an unknown command with a 21 MB argument
# Each row gives the longest stall of the GTK main loop while the call runs (the longest gap
# between two ticks of a 2 ms GLib timer in the test build, at the priority of input events:
# goal under 50 ms), how many gaps passed 50 ms, and the page's longest gap between animation
# frames (the web process). The plain way runs the commands on the main loop
# (KIV_TEST_COMMANDS_INLINE); a batch then still runs on its own thread, but its arguments are
# read on the main loop. The argument texts take the host's one way in either way.
# Settings: KIV_BENCH_STALL_FILES, KIV_BENCH_STALL_ROUNDS (starts per way, default the window's).
stall_files="${KIV_BENCH_STALL_FILES:-20000}"
stall_rounds="${KIV_BENCH_STALL_ROUNDS:-$window_rounds}"
stall_folder="$tmp/stalls/사진 2026"
stall_output="$tmp/stalls/resized"
mkdir -p "$stall_folder" "$stall_output"
python3 - "$stall_folder" "$stall_files" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"".join(bytes((x * 32, y * 32, 128)) for x in range(8)) for y in range(8))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(f"{folder}/IMG_20260301_{i:05d}.png", "wb") as f:
        f.write(png)
EOF
stall_env="$(python3 -c 'import json,sys; print(json.dumps({"folder": sys.argv[1], "output": sys.argv[2],
"count": int(sys.argv[3])}))' "$stall_folder" "$stall_output" "$stall_files")"

echo
echo "Real window under Xvfb: longest main-loop stall (GLib timer gap; goal under 50 ms) while a"
echo "scan of $stall_files files answers, a batch of them runs and long argument texts arrive,"
echo "$stall_rounds starts per way"
printf 'way\tround\tcall\tcall ms\tworst stall ms\tstalls > 50 ms\tworst frame gap ms\tframes\n' \
  >"$tmp/stall-table"
for ((r = 1; r <= stall_rounds; r++)); do
  for way in ours plain; do
    report="$(window "$root/scripts/bench/window_stalls.js" "$stall_env" 300 STALLS "$way")"
    [ -n "$report" ] || { say "the $way window gave no main-loop report"; continue; }
    python3 -c 'import json,sys
for row in json.loads(sys.argv[3]):
    print("\t".join([sys.argv[1], sys.argv[2]] + [str(row[k]) for k in
          ("what", "ms", "loopWorstMs", "loopOver50", "frameWorstMs", "frames")]))' \
      "$way" "$r" "$report" >>"$tmp/stall-table"
  done
done
column -t -s $'\t' "$tmp/stall-table"
