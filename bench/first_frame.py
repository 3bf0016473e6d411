#!/usr/bin/env python3
"""Times `tavrelh browse` to its first frame, in a pseudo-terminal of 80 x 25.

The clock starts just before the browser is started and stops when the
bytes it has written hold the status row's key hints ("PgDn PgUp"), which
the browser writes last, after the 25 rows of the screen. Then q ends it.
A request for the cursor's position (ESC [ 6 n) is answered at once, as a
terminal does, with the top left corner: a fresh terminal's cursor.

  first_frame.py --runs N --out RESULT.json [--cpu C] [--reader-cpu C] -- COMMAND...

Writes the times (ms) into RESULT.json. The command runs in the current
directory with TERM=xterm and as the session leader of its terminal.
"""
import argparse
import fcntl
import json
import os
import pathlib
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

HINTS = b"PgDn PgUp"
CURSOR_QUERY = b"\x1b[6n"
TIMEOUT_S = 120


def one_run(argv, cpu):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if cpu is not None:
            os.sched_setaffinity(0, {cpu})

    env = dict(os.environ, TERM="xterm", COLUMNS="80", LINES="25")
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, preexec_fn=child, env=env,
                            close_fds=True)
    os.close(slave)
    seen = bytearray()
    drawn = None
    deadline = start + TIMEOUT_S
    try:
        while drawn is None:
            ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise TimeoutError("no first frame within %d s; the terminal shows: %r" % (TIMEOUT_S, bytes(seen[-300:])))
            try:
                chunk = os.read(master, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                raise RuntimeError("the browser ended before its first frame: %r" % bytes(seen[-300:]))
            # Both are looked for across the end of the bytes before, in case
            # a write ends inside them.
            before = len(seen)
            seen += chunk
            if seen.find(HINTS, max(0, before - len(HINTS) + 1)) >= 0:
                drawn = time.monotonic()
            for _ in range(seen.count(CURSOR_QUERY, max(0, before - len(CURSOR_QUERY) + 1))):
                os.write(master, b"\x1b[1;1R")
        os.write(master, b"q")
        # What it writes on its way out is read, so that it never waits on a
        # full terminal.
        end = time.monotonic() + 10
        while proc.poll() is None and time.monotonic() < end:
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    os.read(master, 1 << 16)
                except OSError:
                    break
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        os.close(master)
    return (drawn - start) * 1000


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--out", required=True)
    p.add_argument("--cpu", type=int, help="the core the browser runs on")
    p.add_argument("--reader-cpu", type=int, help="the core this script reads the terminal on")
    p.add_argument("command", nargs="+")
    a = p.parse_args()
    if a.reader_cpu is not None:
        os.sched_setaffinity(0, {a.reader_cpu})
    one_run(a.command, a.cpu)  # warm-up
    times = [one_run(a.command, a.cpu) for _ in range(a.runs)]
    pathlib.Path(a.out).write_text(json.dumps({"command": a.command, "first_frame_ms": times}, indent=1) + "\n")
    print("first frame of %s: median %.1f ms (%.1f-%.1f)" % (" ".join(a.command), statistics.median(times), min(times),
                                                            max(times)), file=sys.stderr)


if __name__ == "__main__":
    main()
