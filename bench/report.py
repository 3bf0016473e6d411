#!/usr/bin/env python3
"""Prints the table of bench/run.sh from hyperfine's JSON exports."""
import json
import pathlib
import statistics
import sys

results = pathlib.Path(sys.argv[1])


def load(name):
    data = json.loads((results / f"{name}.json").read_text())
    return {r["command"]: r for r in data["results"]}


def ms(r):
    return statistics.median(r["times"]) * 1000


def spread(r):
    t = r["times"]
    return (max(t) - min(t)) * 1000


print(f"{'case':<22}{'command':<10}{'median ms':>11}{'spread ms':>11}{'ratio':>9}")
cases = [("stage1", "10 MB help source", "tavrelh1")] + [
    (f"stage2_{n}", f"{n:,} index lines", "tavrelh2") for n in (10000, 100000, 1000000)]
for name, label, ours in cases:
    rs = load(name)
    base = ms(rs[ours])
    for command, r in rs.items():
        ratio = ms(r) / base
        print(f"{label:<22}{command:<10}{ms(r):>11.1f}{spread(r):>11.1f}{ratio:>8.2f}x")
    label = ""
print()
print("ratio: the command's median over ours (above 1: ours is faster)")
print()
print("peak resident memory")
for line in (results / "memory.txt").read_text().splitlines():
    case, kib = line.split()
    print(f"  {case:<20}{int(kib) / 1024:>8.2f} MiB")
