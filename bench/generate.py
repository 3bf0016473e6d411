#!/usr/bin/env python3
"""Deterministic inputs for the benchmarks.

  generate.py help-source OUT --records N      a help source of N records
  generate.py fitted-source OUT --records N [--too-wide-every K]
                                                a help source of N records
                                                whose windows fit their texts
                                                (one that tavrelh check finds
                                                nothing in), but for every
                                                K-th record, whose window is a
                                                column too narrow for its text
  generate.py index OUT --lines N               an index file of N lines

The same arguments always give the same bytes (a fixed-seed generator), so
figures from different runs compare like with like.
"""
import argparse
import random

WORDS = ("customer number invoice order amount date name street city code "
         "account balance press enter to accept escape cancel field value "
         "help window record search select print report total tax discount").split()


def help_source(out, records):
    rng = random.Random(1992)
    with open(out, "wb") as f:
        f.write(b"* Generated help source for benchmarks\r\n")
        for r in range(records):
            key = f"{r % 99 + 1},{r % 9999 + 1},{r % 999 + 1}"
            top, left = rng.randint(1, 15), rng.randint(1, 40)
            rows, cols = rng.randint(3, 9), rng.randint(20, 38)
            remark = f" Screen {r}" if r % 10 == 0 else ""
            f.write(f"{key}{remark}\r\n{top},{left},{rows},{cols}\r\n".encode())
            for _ in range(rng.randint(0, 2)):
                line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 5)))
                f.write(line[:cols].encode() + b"\r\n")
            f.write(b"\x01\r\n")


def fitted_source(out, records, too_wide_every):
    """The texts of help_source, drawn from the same sequence, so that the
    text store is the same size (9,999,965 bytes at 475,328 records, the
    most records whose store the format can hold); the windows are made to
    fit them. A record with a finding that has no text gets one line, drawn
    for every record so that both kinds of source share their texts."""
    rng = random.Random(1992)
    with open(out, "wb") as f:
        f.write(b"* Generated help source for benchmarks\r\n")
        for r in range(records):
            key = f"{r % 99 + 1},{r % 9999 + 1},{r % 999 + 1}"
            top, left = rng.randint(1, 15), rng.randint(1, 40)
            rows, cols = rng.randint(3, 9), rng.randint(20, 38)
            remark = f" Screen {r}" if r % 10 == 0 else ""
            lines = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 5)))[:cols - 2]
                     for _ in range(rng.randint(0, 2))]
            spare = rng.choice(WORDS)
            rows = max(rows, len(lines) + 2)
            if too_wide_every and r % too_wide_every == too_wide_every - 1:
                lines = lines or [spare]
                cols = max(len(line) for line in lines) + 1
            f.write(f"{key}{remark}\r\n{top},{left},{rows},{cols}\r\n".encode())
            for line in lines:
                f.write(line.encode() + b"\r\n")
            f.write(b"\x01\r\n")


def index(out, lines):
    rng = random.Random(2024)
    offset = 0
    with open(out, "wb") as f:
        for r in range(lines):
            length = rng.randint(0, 300)
            top, left = rng.randint(1, 15), rng.randint(1, 40)
            f.write(f"{r % 99 + 1},{r % 9999 + 1},{r % 999 + 1},{top},{left},"
                    f"{top + 5},{left + 30},{offset % 10000000},{length},{min(length, 38)}\r\n".encode())
            offset += length


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind", choices=["help-source", "fitted-source", "index"])
    p.add_argument("out")
    p.add_argument("--records", type=int, default=200000)
    p.add_argument("--lines", type=int, default=10000)
    p.add_argument("--too-wide-every", type=int, default=0)
    a = p.parse_args()
    if a.kind == "help-source":
        help_source(a.out, a.records)
    elif a.kind == "fitted-source":
        fitted_source(a.out, a.records, a.too_wide_every)
    else:
        index(a.out, a.lines)


if __name__ == "__main__":
    main()
