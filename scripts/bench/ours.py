#!/usr/bin/python3
"""Our side of the batch benchmark.

    ours.py args jpeg|png LIST OUTDIR   prints the JSON arguments of resize_batch
    ours.py summary                     reads kiv-invoke's output on stdin and prints the batch's
                                        own elapsed time in seconds; fails when the command
                                        failed or any file failed
"""
import json
import sys


def args(mode, list_file, out_dir):
    files = []
    with open(list_file, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                files.append(line.split("\t")[0])
    batch = {
        "files": files,
        "output_dir": out_dir,
        "naming": {"kind": "keep-original"},
        "conflict": "overwrite",
    }
    if mode == "jpeg":
        batch["resize"] = {"mode": {"kind": "longest-edge", "px": 1920}, "filter": "lanczos3",
                           "no_upscale": True}
        batch["save"] = {"format": "jpeg", "quality": 85}
    else:
        batch["resize"] = {"mode": {"kind": "scale", "factor": 0.5}, "filter": "lanczos3",
                           "no_upscale": True}
        batch["save"] = {"format": "png", "png_compression": 6}
    print(json.dumps({"input": batch}, separators=(",", ":")))


def summary():
    answer = None
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if "ok" in record or "error" in record:
            answer = record
    if answer is None:
        sys.exit("ours.py: kiv-invoke printed no answer")
    if "error" in answer:
        sys.exit(f"ours.py: resize_batch failed: {answer['error']}")
    result = answer["ok"]
    if result.get("failed"):
        sys.exit(f"ours.py: {result['failed']} files failed: {result.get('errors')}")
    print(f"{result['elapsed_ms'] / 1000:.4f}")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "args" and sys.argv[2] in ("jpeg", "png"):
        args(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 2 and sys.argv[1] == "summary":
        summary()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
