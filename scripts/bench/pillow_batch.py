#!/usr/bin/python3
"""One batch round with Pillow:

    pillow_batch.py jpeg|png LIST OUTDIR DRAFT(true|false) WORKERS

LIST holds "path<TAB>width<TAB>height" lines. With WORKERS > 1 the files go to a process pool
of that size (started and warmed before the clock starts), one file per task; with 1 they run
in this process. DRAFT lets the JPEG decoder scale by 1/2, 1/4 or 1/8 while keeping at least
the target size (the decoder's own shrink-on-load), before the Lanczos resize. Prints the
seconds from the first task to the last written file.
"""
import multiprocessing
import os
import sys
import time

from PIL import Image

LONGEST_EDGE = 1920


def fit_longest(w, h, edge):
    if max(w, h) <= edge:
        return w, h
    if w >= h:
        return edge, max(1, round(h * edge / w))
    return max(1, round(w * edge / h)), edge


def one(task):
    mode, src, w, h, out_dir, draft = task
    base = os.path.splitext(os.path.basename(src))[0]
    with Image.open(src) as im:
        if mode == "jpeg":
            tw, th = fit_longest(w, h, LONGEST_EDGE)
            if draft:
                im.draft("RGB", (tw, th))
            out = im.resize((tw, th), Image.Resampling.LANCZOS)
            out.save(os.path.join(out_dir, base + ".jpg"), "JPEG", quality=85, subsampling=0,
                     optimize=False, progressive=False)
        else:
            out = im.resize((max(1, round(w / 2)), max(1, round(h / 2))),
                            Image.Resampling.LANCZOS)
            out.save(os.path.join(out_dir, base + ".png"), "PNG", compress_level=6)
    return src


def warm(_):
    return os.getpid()


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in ("jpeg", "png"):
        sys.exit("usage: pillow_batch.py jpeg|png LIST OUTDIR true|false WORKERS")
    mode, list_file, out_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    draft = sys.argv[4] == "true"
    workers = int(sys.argv[5])
    tasks = []
    with open(list_file, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                path, w, h = line.rstrip("\n").split("\t")
                tasks.append((mode, path, int(w), int(h), out_dir, draft))
    if workers > 1:
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            pool.map(warm, range(workers * 4), chunksize=1)
            start = time.perf_counter()
            for _ in pool.imap_unordered(one, tasks, chunksize=1):
                pass
            seconds = time.perf_counter() - start
    else:
        start = time.perf_counter()
        for task in tasks:
            one(task)
        seconds = time.perf_counter() - start
    print(f"{seconds:.4f}")


if __name__ == "__main__":
    main()
