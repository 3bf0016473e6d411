#!/usr/bin/env python3
"""Prints the tables of bench/run.sh from hyperfine's JSON exports.

Every ratio is ours/theirs: our median time divided by the other command's.
Below 1 ours is faster (0.02 = ours takes 2% of its time), above 1 it is
slower (6.0 = ours takes six times as long).
"""
import json
import pathlib
import statistics
import sys

results = pathlib.Path(sys.argv[1])
SIZES = (10000, 100000, 1000000)
# (case, their command): the highest ratio ours/theirs that meets the target;
# at least 40x faster than ogr2ogr is a ratio of at most 1/40.
TARGETS = {
    ("stage1", "cat"): ("at most", 3.0),
    ("stage2_1000000", "cat"): ("at most", 12.0),
    ("stage2_1000000", "ogr2ogr"): ("at most", 1 / 40),
}


def load(name):
    path = results / f"{name}.json"
    if not path.exists():
        return {}
    data = json.loads(path.read_text())
    return {r["command"]: r for r in data["results"]}


def ms(r):
    return statistics.median(r["times"]) * 1000


def spread(r):
    """Fastest and slowest run, in ms."""
    return min(r["times"]) * 1000, max(r["times"]) * 1000


def plain(ratio):
    if ratio >= 1:
        return f"ours takes {ratio:.1f}x as long"
    if ratio > 0.5:
        return f"ours takes {ratio * 100:.0f}% of its time"
    return f"ours is {1 / ratio:.0f}x faster"


cases = [("stage1", "tavrelh1", "10 MB help source, new files"),
         ("stage1_replace", "tavrelh1", "10 MB help source, replacing")] + [
    (f"stage2_{n}", "tavrelh2", f"{n:,} index lines") for n in SIZES]

print(f"{'case':<31}{'command':<10}{'median ms':>10}{'min-max ms':>17}"
      f"{'ours/theirs':>13}  meaning")
verdicts = []
for name, ours, label in cases:
    rs = load(name)
    if ours not in rs:
        continue
    base = ms(rs[ours])
    case_label = label
    for command, r in rs.items():
        lo, hi = spread(r)
        line = f"{label:<31}{command:<10}{ms(r):>10.1f}{f'{lo:.1f}-{hi:.1f}':>17}"
        if command != ours:
            ratio = base / ms(r)
            line += f"{ratio:>13.3f}  {plain(ratio)}"
            target = TARGETS.get((name, command))
            if target:
                kind, limit = target
                ok = ratio <= limit
                verdicts.append(f"  {case_label}, {ours}/{command} = {ratio:.3f}, target {kind} "
                                f"{limit:.3f}: {'met' if ok else 'MISSED'}")
        print(line)
        label = ""
print()
print("targets")
print("\n".join(verdicts) if verdicts else "  (no results)")

print()
print("how tavrelh2 grows (median; per record)")
for n in SIZES:
    rs = load(f"stage2_{n}")
    if "tavrelh2" in rs:
        t = ms(rs["tavrelh2"])
        print(f"  {n:>9,} lines {t:>9.1f} ms {t * 1e6 / n:>9.0f} ns per record")

print()
print("peak resident memory")
memory = (results / "memory.txt")
if memory.exists():
    for line in memory.read_text().splitlines():
        command, case, kib = line.split()
        label = case if case == "help-source" else f"{int(case):,} lines"
        print(f"  {command:<10}{label:<16}{int(kib) / 1024:>8.2f} MiB")
