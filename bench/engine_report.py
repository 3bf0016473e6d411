#!/usr/bin/env python3
"""Prints the tables of bench/engine.sh from the figures it kept.

  engine_report.py RESULTS-DIRECTORY

One table per size of source: each figure of the clean source and of the one
with a finding in every fourth record, its ratio to the two stages of the
same source measured in the same run (x stages; export against cp -r of its
own site), and its target. Medians throughout.
"""
import json
import pathlib
import re
import statistics
import sys

MIB = 1024 * 1024
LARGE = 200000  # the time targets hold from this many records on
VARIANTS = (("c", "clean"), ("f", "every fourth record a finding"))

results = pathlib.Path(sys.argv[1])


def read_json(name):
    path = results / name
    return json.loads(path.read_text()) if path.exists() else None


# The exit statuses a timed command may end with; any other means it did
# not do its work, and its time says nothing.
FINE_EXITS = {"check-source": {0, 1}, "check-library": {0, 1}, "export": {0, 1}}
failures = []


def commands(name):
    data = read_json(name)
    if not data:
        return {}
    for r in data["results"]:
        wrong = sorted(set(r.get("exit_codes", [])) - FINE_EXITS.get(r["command"], {0}))
        if wrong:
            failures.append(f"{name}: {r['command']} exited with {wrong}")
    return {r["command"]: statistics.median(r["times"]) * 1000 for r in data["results"]}


def memory(app):
    path = results / f"{app}.memory.txt"
    if not path.exists():
        return {}
    return {k: int(v) * 1024 for k, v in (line.split() for line in path.read_text().splitlines() if line.strip())}


def number(name):
    path = results / name
    return int(path.read_text()) if path.exists() else None


def ms(t):
    if t >= 10000:
        return f"{t / 1000:.1f} s"
    if t >= 100:
        return f"{t:.0f} ms"
    if t >= 10:
        return f"{t:.1f} ms"
    return f"{t:.2f} ms"


def size(b):
    return f"{b / 1024 / MIB:.2f} GiB" if b >= 1024 * MIB else f"{b / MIB:.1f} MiB"


def ratio(r):
    return f"{r:.3f}x" if r < 0.1 else f"{r:.2f}x"


def verdict(ok):
    return "met" if ok else "**missed**"


def sizes():
    found = set()
    for path in results.glob("*.commands.json"):
        m = re.fullmatch(r"[cf](\d+)\.commands\.json", path.name)
        if m:
            found.add(int(m.group(1)))
    return sorted(found)


def cell_time(t, base, limit=None, applies=True, against=""):
    """A time, its ratio to base, and the verdict of ratio <= limit."""
    if t is None:
        return "-"
    text = ms(t)
    if base:
        text += " = " + ratio(t / base) + against
    if limit is not None and applies and base:
        text += ", " + verdict(t / base <= limit)
    return text


def cell_abs(t, base, limit, applies=True):
    """A time with its ratio to the stages, and the verdict of t <= limit ms."""
    if t is None:
        return "-"
    text = ms(t) + (" = " + ratio(t / base) + " stages" if base else "")
    if applies:
        text += ", " + verdict(t <= limit)
    return text


def cell_memory(b, limit=None):
    if b is None:
        return "-"
    return size(b) + ("" if limit is None else ", " + verdict(b <= limit))


def table(n):
    rows = {}
    notes = []
    large = n >= LARGE

    def put(label, target, cells):
        rows.setdefault(label, [target, {}])[1].update(cells)

    for v, name in VARIANTS:
        app = f"{v}{n}"
        c = commands(f"{app}.commands.json")
        if not c:
            continue
        mem = memory(app)
        clean = v == "c"
        stages = c.get("stages")
        source = number(f"{app}.source-bytes")
        notes.append(f"{name}: {source:,}-byte source" +
                     ("" if clean else f", {n // 4:,} findings (text-too-wide)"))
        put("tavrelh1 + tavrelh2 (the measure)", "", {v: f"{ms(stages)}, {size(mem['stages'])}" if mem else ms(stages)})
        put("`build`", "<= 1.5x stages", {v: cell_time(c.get("build"), stages, 1.5, large)})
        put("`check APP.hlp`", "<= 1.5x stages", {v: cell_time(c.get("check-source"), stages, 1.5, large)})
        put("`check APP`", "none (against the stages)", {v: cell_time(c.get("check-library"), stages)})
        for key, label in (("build", "`build` peak memory"), ("check-source", "`check APP.hlp` peak memory"),
                           ("check-library", "`check APP` peak memory")):
            put(label, "<= 16 MiB clean", {v: cell_memory(mem.get(key), 16 * MIB if clean else None)})
        lsp = read_json(f"{app}.lsp.json")
        if lsp:
            edit_limit = 50 if clean else 150
            put("lsp: open to diagnostics", "", {v: cell_abs(lsp["open_ms"], stages, 0, False)})
            put(f"lsp: one-character edit to diagnostics ({lsp['sync']} sync)",
                "<= 50 ms clean, <= 150 ms findings",
                {v: cell_abs(statistics.median(lsp["edit_ms"]), stages, edit_limit, large)})
            put("lsp: diagnostics sent after an edit", "", {v: f"{lsp['diagnostics_shown'][-1]:,}"})
            put("lsp: hover", "<= 5 ms", {v: cell_abs(statistics.median(lsp["hover_ms"]), stages, 5, large)})
            put("lsp: documentSymbol after an edit", "<= 300 ms",
                {v: cell_abs(statistics.median(lsp["symbols_ms"]), stages, 300, large)})
            limit = 5 * lsp["source_bytes"] + 32 * MIB
            put("lsp: server peak memory", "<= 5x source + 32 MiB",
                {v: f"{size(lsp['peak_kib'] * 1024)} (limit {size(limit)}), "
                    + verdict(lsp["peak_kib"] * 1024 <= limit) if large else size(lsp["peak_kib"] * 1024)})
        for kind, label in (("library", "`browse APP` first frame"), ("source", "`browse APP.hlp` first frame")):
            frame = read_json(f"{app}.browse-{kind}.json")
            if frame:
                put(label, "<= 50 ms", {v: cell_abs(statistics.median(frame["first_frame_ms"]), stages, 50)})
        e = commands(f"{app}.export.json")
        if e:
            site = number(f"{app}.site-bytes")
            put("`export --html APP -o DIR`", "<= 3x cp -r",
                {v: cell_time(e.get("export"), e.get("cp"), 3.0, large, " cp -r")})
            put("export: the site; cp -r of it; cp -r and a sync of each file", "",
                {v: f"{site / MIB:.1f} MiB; {ms(e['cp'])}; {ms(e['cp-sync'])}" if site and "cp-sync" in e else "-"})
            put("export peak memory", "", {v: cell_memory(mem.get("export"))})

    print(f"### {n:,} records")
    print()
    for note in notes:
        print(f"- {note}")
    if not large:
        print(f"- the time targets hold from {LARGE:,} records on: below that only memory and browse are judged")
    print()
    header = ["Measure"] + [name for _, name in VARIANTS] + ["Target"]
    lines = [[label] + [cells.get(v, "-") for v, _ in VARIANTS] + [target] for label, (target, cells) in rows.items()]
    widths = [max(len(r[i]) for r in [header] + lines) for i in range(len(header))]
    fmt = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(fmt(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in lines:
        print(fmt(r))
    print()


machine = results / "machine.txt"
if machine.exists():
    print("```")
    print(machine.read_text().rstrip())
    print("```")
    print()
differ = results / "libraries-differ.txt"
if differ.exists():
    print("**The library of `tavrelh build` differs from the stages' for: "
          + ", ".join(differ.read_text().split()) + "**")
    print()
for n in sizes():
    table(n)
failed = results / "failed.txt"
if failed.exists():
    failures += [f"{line} failed (its message is above the report)" for line in failed.read_text().splitlines()]
if failures:
    print("**Runs that failed (their times are of no use):**")
    print()
    for f in failures:
        print(f"- {f}")
