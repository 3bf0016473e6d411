#!/usr/bin/env python3
"""Deterministic inputs for the benchmarks.

  generate.py help-source OUT --records N      a help source of N records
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
    p.add_argument("kind", choices=["help-source", "index"])
    p.add_argument("out")
    p.add_argument("--records", type=int, default=200000)
    p.add_argument("--lines", type=int, default=10000)
    a = p.parse_args()
    if a.kind == "help-source":
        help_source(a.out, a.records)
    else:
        index(a.out, a.lines)


if __name__ == "__main__":
    main()
