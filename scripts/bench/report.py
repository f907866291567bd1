#!/usr/bin/python3
"""Prints the batch benchmark table from the rounds recorded by scripts/bench-batch.

    report.py RESULTS.tsv

Each line of RESULTS.tsv: workload, tool, round, seconds, CPU seconds, files written, files
expected, output bytes, input megapixels, cores the tool was given. Our row comes first in each workload; every peer row shows
how many times faster ours is (the peer's median time over ours). A round that wrote the wrong
number of files is left out of the median and counted in the "bad" column. Workloads appear
in run order.
"""
import statistics
import sys

GOALS = {"jpeg-all": 1.5, "png-all": 1.3, "jpeg-one": 1.1}
TITLES = {
    "jpeg-all": "JPEG -> longest edge 1920, q85 4:4:4, all cores",
    "jpeg-one": "JPEG -> longest edge 1920, q85 4:4:4, one core",
    "png-all": "PNG -> half size, level 6 adaptive, all cores",
}


def main():
    rows = {}
    order = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            workload, tool, _round, seconds, cpu, written, expected, out_bytes, mp, cores = \
                line.rstrip("\n").split("\t")
            key = (workload, tool)
            if key not in rows:
                rows[key] = {"times": [], "cpu": [], "packed": [], "bad": 0, "bytes": [],
                             "mp": float(mp), "files": int(expected)}
                order.append(key)
            entry = rows[key]
            if seconds == "fail" or written != expected:
                entry["bad"] += 1
            else:
                entry["times"].append(float(seconds))
                entry["cpu"].append(float(cpu))
                # The share of perfect packing: every core given busy for the whole time.
                entry["packed"].append(float(cpu) / (int(cores) * float(seconds)))
                entry["bytes"].append(int(out_bytes))

    workloads = []
    for workload, _ in order:
        if workload not in workloads:
            workloads.append(workload)

    for workload in workloads:
        tools = [t for w, t in order if w == workload]
        tools.sort(key=lambda t: t != "ours")  # ours first, the peers in turn order
        ours = rows[(workload, tools[0])]
        ours_median = statistics.median(ours["times"]) if ours["times"] else None
        print()
        print(f"{TITLES.get(workload, workload)}: {ours['files']} files, {ours['mp']:.0f} MP")
        print(f"  {'tool':<24}{'median s':>10}{'min s':>9}{'max s':>9}{'MP/s':>9}"
              f"{'CPU s':>9}{'packed':>8}{'out MB':>9}{'rounds':>8}{'bad':>5}{'ours x':>9}")
        best_peer = None
        for tool in tools:
            e = rows[(workload, tool)]
            if not e["times"]:
                print(f"  {tool:<24}{'-':>10}{'':>9}{'':>9}{'':>9}{'':>9}{'':>8}{'':>9}{0:>8}"
                      f"{e['bad']:>5}")
                continue
            med = statistics.median(e["times"])
            ratio = ""
            if tool != tools[0]:
                if best_peer is None or med < best_peer[1]:
                    best_peer = (tool, med)
                if ours_median:
                    ratio = f"{med / ours_median:.2f}"
            print(f"  {tool:<24}{med:>10.3f}{min(e['times']):>9.3f}{max(e['times']):>9.3f}"
                  f"{e['mp'] / med:>9.1f}{statistics.median(e['cpu']):>9.2f}"
                  f"{statistics.median(e['packed']):>8.0%}"
                  f"{statistics.median(e['bytes']) / 1e6:>9.1f}"
                  f"{len(e['times']):>8}{e['bad']:>5}{ratio:>9}")
        if best_peer and ours_median:
            goal = GOALS.get(workload)
            got = best_peer[1] / ours_median
            verdict = ""
            if goal:
                verdict = f" (goal {goal:.1f}: {'met' if got >= goal else 'not met'})"
            print(f"  ours vs fastest peer ({best_peer[0]}): {got:.2f}x{verdict}")


if __name__ == "__main__":
    main()
