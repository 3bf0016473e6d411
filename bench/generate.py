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


def drawn_records(records, spare):
    """(record number, key line, window as drawn, its text lines uncut,
    and with spare a word drawn for every record) from a fixed-seed
    sequence; the same sequence for every help source of one kind."""
    rng = random.Random(1992)
    for r in range(records):
        key = f"{r % 99 + 1},{r % 9999 + 1},{r % 999 + 1}"
        top, left = rng.randint(1, 15), rng.randint(1, 40)
        rows, cols = rng.randint(3, 9), rng.randint(20, 38)
        remark = f" Screen {r}" if r % 10 == 0 else ""
        lines = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 5))) for _ in range(rng.randint(0, 2))]
        word = rng.choice(WORDS) if spare else None
        yield r, key + remark, [top, left, rows, cols], lines, word


def write_source(out, records):
    """A help source of (key line, window, text lines) records."""
    with open(out, "wb") as f:
        f.write(b"* Generated help source for benchmarks\r\n")
        for key_line, window, lines in records:
            f.write(f"{key_line}\r\n{','.join(map(str, window))}\r\n".encode())
            for line in lines:
                f.write(line.encode() + b"\r\n")
            f.write(b"\x01\r\n")


def help_source(out, records):
    """Text lines cut at the window's width, two columns wider than its
    inside: many records have a line too wide or a text too tall."""
    write_source(out, ((key_line, window, [line[:window[3]] for line in lines])
                       for _, key_line, window, lines, _ in drawn_records(records, False)))


def fitted_source(out, records, too_wide_every):
    """Text lines cut at the window's inside, and windows tall enough for
    their texts: tavrelh check finds nothing in it, but for the note that
    the text store is near its limit from about 440,000 records on (475,328
    records, the most that help_source's texts fit into the format, give a
    store of 9,735,851 bytes here). With too_wide_every K, every K-th
    record's window is one column too narrow for its longest line; such a
    record without a text gets the spare word as its one line. The word is
    drawn for every record, so that both kinds of source share all else."""
    def fitted():
        for r, key_line, window, lines, word in drawn_records(records, True):
            lines = [line[:window[3] - 2] for line in lines]
            window[2] = max(window[2], len(lines) + 2)
            if too_wide_every and r % too_wide_every == too_wide_every - 1:
                lines = lines or [word]
                window[3] = max(len(line) for line in lines) + 1
            yield key_line, window, lines
    write_source(out, fitted())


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
