#!/usr/bin/env python3
"""A help library for the benchmarks of tavrelh: helptext.dbf and helptext.txt
as the stages build them, with N records whose texts lie back to back and whose
windows hold their texts (so that `check` finds nothing and times the reading).

  generate_library.py DIR --records N

Deterministic: the same N gives the same bytes.
"""
import argparse
import os
import random
import struct

COLUMNS = [("VIEWSET", 2), ("WINDOW", 4), ("FIELD", 3), ("LEFTUPROW", 2), ("LEFTUPCOL", 2),
           ("RIGHTDNROW", 2), ("RIGHTDNCOL", 2), ("HELPTEXTP", 7), ("HELPTEXTL", 5), ("MAXLINELEN", 3)]
WORDS = b"name date code city total order item help".split()


def header(n_records):
    h = struct.pack("<BBBBIHH20x", 0x03, 126, 12, 24, n_records, 32 * len(COLUMNS) + 34, 33)
    for name, width in COLUMNS:
        h += struct.pack("<11sc4xBB14x", name.encode(), b"N", width, 0)
    return h + b"\x0d\x00"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--records", type=int, default=1000000)
    a = p.parse_args()
    rng = random.Random(14)
    os.makedirs(a.dir, exist_ok=True)
    offset = 0
    with open(os.path.join(a.dir, "helptext.dbf"), "wb") as table, \
            open(os.path.join(a.dir, "helptext.txt"), "wb") as store:
        table.write(header(a.records))
        for r in range(a.records):
            lines = [rng.choice(WORDS) for _ in range(rng.randint(0, 2))]
            text = b"\r\n".join(lines)
            longest = max((len(x) for x in lines), default=0)
            top, left = rng.randint(1, 15), rng.randint(1, 40)
            cells = [r % 99 + 1, r % 9999 + 1, r % 999 + 1, top, left, top + 4, left + 20, offset, len(text), longest]
            record = b" " + b"".join(str(v).encode().ljust(w) for v, (_, w) in zip(cells, COLUMNS))
            table.write(record)
            store.write(text)
            offset += len(text)
        table.write(b"\x1a")


if __name__ == "__main__":
    main()
