#!/usr/bin/python3
"""browse_screenshot.py - the README's picture of `tavrelh browse`: the browser
runs on the bundled example (one window made too small) in a private tmux server at 80 x 25, its screen is
captured with its colours (capture-pane -e), written as an HTML page and shot
with headless Chromium into docs/tavrelh-browse.png.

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
        # The example with the window of 1,2,3 one row short for its four
        # lines, so that the status row shows a finding.
        with open(os.path.join(ROOT, "examples", "SHOP.hlp"), "rb") as f:
            source = f.read().replace(b"8,20,6,40\r\n", b"8,20,5,40\r\n")
        with open(os.path.join(work, "SHOP.hlp"), "wb") as f:
            f.write(source)
        sock = os.path.join(work, "tmux.sock")
        tmux = ["tmux", "-S", sock, "-f", "/dev/null"]
        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "b", "-c", work,
                               "env", "TERM=xterm-256color", os.path.join(build, "tavrelh"), "browse", "SHOP.hlp"],
                       check=True, cwd=work)
        time.sleep(1.5)
        subprocess.run(tmux + ["send-keys", "-t", "b", "g"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "b", "-l", "1,2,3"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "b", "Enter"], check=True)
        time.sleep(0.5)
        ansi = subprocess.run(tmux + ["capture-pane", "-e", "-p", "-t", "b"], check=True,
                              capture_output=True, text=True).stdout
        subprocess.run(tmux + ["kill-server"])
        page = os.path.join(work, "browse.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(to_html(ansi))
        args = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--user-data-dir=" + work + "/profile",
                "--window-size=790,490", "--screenshot=" + os.path.join(ROOT, "docs", "tavrelh-browse.png"),
                "file://" + page]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        subprocess.run(args, check=True, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work)


main()
