"""How soon a batch's first items start: makes the files, runs kiv-invoke, times its events.

batch_start.py make DIR          writes the workloads' inputs under DIR (kept between runs)
batch_start.py run INVOKE DIR W [first]
                                 one round of workload W with the kiv-invoke binary INVOKE;
                                 prints "first-start answer" in seconds from the call; with
                                 first, ends kiv-invoke at the first start (answer: -)
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

MANY = 100_000
HUGE_BYTES = 50_000_000_000


def small_png():
    """A 16 x 16 RGB gradient."""
    rows = b"".join(b"\0" + b"".join(bytes((x * 16, y * 16, 128)) for x in range(16))
                    for y in range(16))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make(root):
    png = small_png()
    huge_dir = os.path.join(root, "beside-huge")
    os.makedirs(huge_dir, exist_ok=True)
    huge = os.path.join(huge_dir, "huge.jpg")
    if not os.path.exists(huge) or os.path.getsize(huge) != HUGE_BYTES:
        with open(huge, "wb") as f:
            f.write(b"\xff\xd8")
        os.truncate(huge, HUGE_BYTES)
    for i in range(10):
        with open(os.path.join(huge_dir, f"{i}.png"), "wb") as f:
            f.write(png)
    many_dir = os.path.join(root, "many")
    os.makedirs(many_dir, exist_ok=True)
    if len(os.listdir(many_dir)) != MANY:
        for i in range(MANY):
            with open(os.path.join(many_dir, f"{i:06d}.png"), "wb") as f:
                f.write(png)


def files_of(root, workload):
    if workload == "beside-huge":
        folder = os.path.join(root, "beside-huge")
        return [os.path.join(folder, "huge.jpg")] + [os.path.join(folder, f"{i}.png") for i in range(10)]
    folder = os.path.join(root, "many")
    return [os.path.join(folder, f"{i:06d}.png") for i in range(MANY)]


def run(invoke, root, workload, first_only):
    out = os.path.join(root, "out")
    shutil.rmtree(out, ignore_errors=True)
    args = {"input": {"files": files_of(root, workload), "output_dir": out,
                      "resize": {"mode": {"kind": "width", "px": 8}}}}
    args_path = os.path.join(root, "args.json")
    with open(args_path, "w") as f:
        json.dump(args, f)
    # The PNGs' starts count for beside-huge (the large file's own start says nothing of them).
    wanted = b".png" if workload == "beside-huge" else b""
    start = time.monotonic()
    first = None
    answer = None
    with subprocess.Popen([invoke, "resize_batch", "@" + args_path], stdout=subprocess.PIPE) as p:
        for line in p.stdout:
            if first is None and line.startswith(b'{"event":"batch:item-start"') and wanted in line:
                first = time.monotonic() - start
                if first_only:
                    p.kill()
                    break
            elif line.startswith(b'{"ok":') or line.startswith(b'{"error":'):
                answer = time.monotonic() - start
                if line.startswith(b'{"error":'):
                    sys.exit("batch failed: " + line.decode(errors="replace"))
    shutil.rmtree(out, ignore_errors=True)
    print(f"{first:.3f} " + (f"{answer:.3f}" if answer is not None else "-"))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        run(sys.argv[2], sys.argv[3], sys.argv[4], len(sys.argv) > 5 and sys.argv[5] == "first")
