#!/usr/bin/python3
"""Builds the batch benchmark corpus from the unpacked wallpaper packages.

    corpus.py ROOT OUT

ROOT holds the unpacked packages (usr/share/...). OUT receives
  jpeg/  every JPEG of 9 megapixels or more, three times over (hard links named 1-, 2-, 3-...)
  png/   the 5120x2880 and 3840x2160 PNGs of the Plasma wallpapers
  jpeg.tsv, png.tsv  one line per file: path, width, height
Only the image headers are read.
"""
import os
import sys

from PIL import Image

MIN_PIXELS = 9_000_000
PNG_SIZES = {(5120, 2880), (3840, 2160)}
COPIES = 3


def flat_name(root, path):
    """A unique file name from the path below usr/share/ (the Plasma files all share names)."""
    rel = os.path.relpath(path, root)
    for prefix in ("usr/share/backgrounds/", "usr/share/wallpapers/"):
        if rel.startswith(prefix):
            rel = rel[len(prefix):]
    return rel.replace("/contents/", "/").replace("/", "_")


def size_of(path):
    with Image.open(path) as im:
        return im.size


def scan(root):
    jpegs, pngs = [], []
    for dirpath, _dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(dirpath, name)
            lower = name.lower()
            if lower.endswith((".jpg", ".jpeg")):
                w, h = size_of(path)
                if w * h >= MIN_PIXELS:
                    jpegs.append((path, w, h))
            elif lower.endswith(".png") and "/usr/share/wallpapers/" in path:
                w, h = size_of(path)
                if (w, h) in PNG_SIZES:
                    pngs.append((path, w, h))
    return sorted(jpegs), sorted(pngs)


def link(src, dst):
    if os.path.exists(dst):
        os.unlink(dst)
    try:
        os.link(src, dst)
    except OSError:
        import shutil
        shutil.copyfile(src, dst)


def place(entries, root, folder, copies):
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.unlink(os.path.join(folder, old))
    placed = []
    for copy in range(1, copies + 1):
        for path, w, h in entries:
            name = flat_name(root, path)
            if copies > 1:
                name = f"{copy}-{name}"
            dst = os.path.join(folder, name)
            link(path, dst)
            placed.append((dst, w, h))
    return placed


def write_list(path, entries):
    with open(path, "w", encoding="utf-8") as out:
        for p, w, h in entries:
            out.write(f"{os.path.abspath(p)}\t{w}\t{h}\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: corpus.py ROOT OUT")
    root, out = sys.argv[1], sys.argv[2]
    jpegs, pngs = scan(root)
    if not jpegs or not pngs:
        sys.exit(f"corpus.py: no images found under {root}")
    write_list(os.path.join(out, "jpeg.tsv"), place(jpegs, root, os.path.join(out, "jpeg"), COPIES))
    write_list(os.path.join(out, "png.tsv"), place(pngs, root, os.path.join(out, "png"), 1))
    mp_j = sum(w * h for _, w, h in jpegs) / 1e6
    mp_p = sum(w * h for _, w, h in pngs) / 1e6
    print(f"corpus: {len(jpegs)} JPEGs ({mp_j:.0f} MP) x {COPIES}, {len(pngs)} PNGs ({mp_p:.0f} MP)")


if __name__ == "__main__":
    main()
