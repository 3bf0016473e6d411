#!/usr/bin/python3
"""browse_screenshot.py - the README's pictures of `tavrelh browse`: the browser
runs on the bundled examples/MISTAKES.hlp in a private tmux server at 80 x 25,
at record 1,2,3 (a text taller than its window). Its screen is captured with
its colours (capture-pane -e), written as an HTML page and shot with headless
Chromium into docs/tavrelh-browse.png; then f shows the record's findings,
whose rows are printed as the README's text picture.

    scripts/browse_screenshot.py BUILD_DIR      # e.g. build (tavrelh1, tavrelh there)
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLOURS = ["#000", "#a00", "#0a0", "#a50", "#00a", "#a0a", "#0aa", "#aaa"]
BRIGHT = ["#555", "#f55", "#5f5", "#ff5", "#55f", "#f5f", "#5ff", "#fff"]


def to_html(ansi):
    """The captured rows as HTML: one span per run of one colour."""
    out = []
    for line in ansi.split("\n")[:25]:
        fg, bg, bold, reverse = 7, None, False, False
        row = ""
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                for code in [int(c or 0) for c in part[2:-1].split(";")]:
                    if code == 0:
                        fg, bg, bold, reverse = 7, None, False, False
                    elif code == 1:
                        bold = True
                    elif code == 7:
                        reverse = True
                    elif 30 <= code <= 37:
                        fg = code - 30
                    elif code == 39:
                        fg = 7
                    elif 40 <= code <= 47:
                        bg = code - 40
                    elif code == 49:
                        bg = None
                continue
            if not part:
                continue
            f = (BRIGHT if bold else COLOURS)[fg]
            b = COLOURS[bg] if bg is not None else "#000"
            if reverse:
                f, b = "#000", "#aaa"
            row += '<span style="color:%s;background:%s">%s</span>' % (f, b, html.escape(part))
        out.append(row)
    return ("<!DOCTYPE html><meta charset='utf-8'><style>body{margin:0;background:#000}"
            "pre{font:16px/1.17 'DejaVu Sans Mono',monospace;color:#aaa;margin:8px;}</style><pre>"
            + "\n".join(out) + "</pre>")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(ROOT, "examples", "MISTAKES.hlp"), work)
        sock = os.path.join(work, "tmux.sock")
        tmux = ["tmux", "-S", sock, "-f", "/dev/null"]

        def capture(*options):
            return subprocess.run(tmux + ["capture-pane", "-p", "-t", "b"] + list(options), check=True,
                                  capture_output=True, text=True).stdout

        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "b", "-c", work,
                               "env", "TERM=xterm-256color", os.path.join(build, "tavrelh"), "browse", "MISTAKES.hlp"],
                       check=True, cwd=work)
        time.sleep(1.5)
        subprocess.run(tmux + ["send-keys", "-t", "b", "g"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "b", "-l", "1,2,3"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "b", "Enter"], check=True)
        time.sleep(0.5)
        ansi = capture("-e")
        subprocess.run(tmux + ["send-keys", "-t", "b", "f"], check=True)
        time.sleep(0.5)
        rows = [row.rstrip() for row in capture().split("\n")[:25]]
        subprocess.run(tmux + ["kill-server"])
        # The findings page as text: its rows up to the last that holds
        # something, then the status row.
        page = rows[:24]
        while page and not page[-1]:
            page.pop()
        print("\n".join(page + ["..."] + rows[24:25]))
        page = os.path.join(work, "browse.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(to_html(ansi))
        args = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + work + "/profile",
                "--window-size=790,490", "--screenshot=" + os.path.join(ROOT, "docs", "tavrelh-browse.png"),
                "file://" + page]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        subprocess.run(args, check=True, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work)


main()
