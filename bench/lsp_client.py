#!/usr/bin/env python3
"""Times the language server of `tavrelh lsp` on one help source, as an
editor drives it, over standard input and output (Content-Length framing):

  open            didOpen of the whole source to its first diagnostics
  edit            a one-character edit to the diagnostics of the new version
  hover           a hover on the edited record's key line to its answer
  documentSymbol  the outline of a version just edited, to its answer
  peak            the server's peak resident memory (VmHWM of /proc/PID/status
                  before shutdown; the rusage at exit where there is none,
                  which also counts the client's pages the fork held before
                  the exec)

The edit replaces the first character of a text line in the middle of the
source by another letter and back again, so that the findings stay the
same from version to version. It is sent as a range when the server offers
incremental sync (textDocumentSync.change 2) and as the whole text
otherwise. Each time runs from just before the message is written to the
moment the whole answer has been read; the answers are parsed after the
clock has stopped.

  lsp_client.py TAVRELH FILE.hlp --out RESULT.json [--edits N] [--hovers N]
                [--symbols N] [--server-cpu C] [--client-cpu C]
                [--sync auto|full|incremental]

Writes the times (ms), the sync used and the number of diagnostics each
publication held into RESULT.json.
"""
import argparse
import json
import os
import pathlib
import select
import statistics
import subprocess
import sys
import time

TIMEOUT_S = 600


class Server:
    def __init__(self, argv, cpu):
        def pin():
            if cpu is not None:
                os.sched_setaffinity(0, {cpu})
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, preexec_fn=pin, bufsize=0)
        self.out = self.proc.stdout
        self.buf = bytearray()
        self.next_id = 1

    def send(self, message):
        """The framed bytes of a message, to write later with write()."""
        body = json.dumps(message, separators=(",", ":")).encode()
        return b"Content-Length: %d\r\n\r\n" % len(body) + body

    def write(self, framed):
        view = memoryview(framed)
        while view:
            view = view[os.write(self.proc.stdin.fileno(), view):]

    def _fill(self, deadline):
        ready, _, _ = select.select([self.out], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            raise TimeoutError("the server sent nothing for %d s" % TIMEOUT_S)
        chunk = os.read(self.out.fileno(), 1 << 20)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buf += chunk

    def receive(self):
        """(time the whole message had arrived, its body bytes)."""
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                length = None
                for line in bytes(self.buf[:end]).split(b"\r\n"):
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value)
                if length is None:
                    raise ValueError("a header without Content-Length")
                while len(self.buf) < end + 4 + length:
                    self._fill(deadline)
                arrived = time.monotonic()
                body = bytes(self.buf[end + 4:end + 4 + length])
                del self.buf[:end + 4 + length]
                return arrived, body
            self._fill(deadline)

    def wait_for(self, wanted):
        """Reads messages until wanted(message) is true: (arrival, message).
        Requests of the server get a null result; everything else is read
        past."""
        while True:
            arrived, body = self.receive()
            message = json.loads(body)
            if "method" in message and "id" in message:
                self.write(self.send({"jsonrpc": "2.0", "id": message["id"], "result": None}))
                continue
            if wanted(message):
                return arrived, message

    def request(self, method, params):
        """(ms to the answer, the answer)."""
        rid = self.next_id
        self.next_id += 1
        framed = self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        start = time.monotonic()
        self.write(framed)
        arrived, message = self.wait_for(lambda m: m.get("id") == rid and "method" not in m)
        if "error" in message:
            raise RuntimeError("%s: %s" % (method, message["error"]))
        return (arrived - start) * 1000, message.get("result")


def edited_line(lines):
    """The index of the first text line of the first record at or after the
    middle of the source, whose first character is a letter."""
    middle = len(lines) // 2
    i = 0
    while i < len(lines) and lines[i].startswith("*"):
        i += 1
    while i < len(lines):
        text = i + 2  # after the key line and the window line
        j = text
        while j < len(lines) and not lines[j].startswith("\x01"):
            j += 1
        if i >= middle and j > text and lines[text][:1].isalpha():
            return text
        i = j + 1
    raise ValueError("no record with a text line after the middle of the source")


def sync_kind(capabilities):
    sync = capabilities.get("textDocumentSync", 1)
    if isinstance(sync, dict):
        return sync.get("change", 1)
    return sync


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tavrelh")
    p.add_argument("source")
    p.add_argument("--out", required=True)
    p.add_argument("--edits", type=int, default=10)
    p.add_argument("--hovers", type=int, default=20)
    p.add_argument("--symbols", type=int, default=3)
    p.add_argument("--server-cpu", type=int)
    p.add_argument("--client-cpu", type=int)
    p.add_argument("--sync", choices=["auto", "full", "incremental"], default="auto",
                   help="auto: incremental when the server offers it (incremental sends a range to a server "
                        "that offers only full sync, which such a server may take too)")
    a = p.parse_args()
    if a.client_cpu is not None:
        os.sched_setaffinity(0, {a.client_cpu})

    raw = pathlib.Path(a.source).read_bytes()
    text = raw.decode("ascii")  # the generated sources are ASCII: one unit a byte
    lines = text.split("\r\n")
    uri = pathlib.Path(a.source).resolve().as_uri()
    line = edited_line(lines)
    line_offset = sum(len(l) + 2 for l in lines[:line])
    letters = [lines[line][0], "Q" if lines[line][0] != "Q" else "Z"]

    server = Server([a.tavrelh, "lsp"], a.server_cpu)
    _, init = server.request("initialize", {
        "processId": os.getpid(), "rootUri": None,
        "capabilities": {"general": {"positionEncodings": ["utf-16"]},
                         "textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True},
                                          "publishDiagnostics": {"versionSupport": True},
                                          "synchronization": {"didSave": False}}}})
    kind = {"auto": sync_kind(init.get("capabilities", {})), "full": 1, "incremental": 2}[a.sync]
    server.write(server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}}))

    def published(version):
        def wanted(m):
            if m.get("method") != "textDocument/publishDiagnostics":
                return False
            params = m["params"]
            return params.get("uri") == uri and params.get("version", version) == version
        return wanted

    version = 1
    framed = server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                          "params": {"textDocument": {"uri": uri, "languageId": "tavrelh-help", "version": version,
                                                      "text": text}}})
    start = time.monotonic()
    server.write(framed)
    arrived, m = server.wait_for(published(version))
    open_ms = (arrived - start) * 1000
    shown = [len(m["params"]["diagnostics"])]

    def edit():
        nonlocal version, text
        version += 1
        letter = letters[version % 2]
        if kind == 2:
            change = {"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 1}},
                      "text": letter}
        else:
            text = text[:line_offset] + letter + text[line_offset + 1:]
            change = {"text": text}
        framed = server.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                              "params": {"textDocument": {"uri": uri, "version": version},
                                         "contentChanges": [change]}})
        start = time.monotonic()
        server.write(framed)
        arrived, m = server.wait_for(published(version))
        shown.append(len(m["params"]["diagnostics"]))
        return (arrived - start) * 1000

    edits = [edit() for _ in range(a.edits)]
    # On the edited record's key line: a hover there shows its window.
    at = {"textDocument": {"uri": uri}, "position": {"line": line - 2, "character": 0}}
    hovers = []
    for _ in range(a.hovers):
        ms, answer = server.request("textDocument/hover", at)
        if not answer:
            raise RuntimeError("no hover on line %d" % (line - 2))
        hovers.append(ms)
    symbols = []
    symbol_count = None
    for _ in range(a.symbols):
        edit()
        ms, answer = server.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        symbols.append(ms)
        symbol_count = len(answer or [])
    # The peak of the server's own memory: the rusage of the child also
    # holds the high-water mark of the client it was forked from.
    peak_kib = None
    try:
        for status_line in pathlib.Path("/proc/%d/status" % server.proc.pid).read_text().splitlines():
            if status_line.startswith("VmHWM:"):
                peak_kib = int(status_line.split()[1])
    except OSError:
        pass
    server.request("shutdown", None)
    server.write(server.send({"jsonrpc": "2.0", "method": "exit"}))
    server.proc.stdin.close()
    _, status, usage = os.wait4(server.proc.pid, 0)
    server.proc.returncode = os.waitstatus_to_exitcode(status)

    result = {
        "source_bytes": len(raw),
        "sync": "incremental" if kind == 2 else "full",
        "edited_line": line,
        "open_ms": open_ms,
        "edit_ms": edits,
        "hover_ms": hovers,
        "symbols_ms": symbols,
        "symbols": symbol_count,
        "diagnostics_shown": shown,
        "peak_kib": peak_kib if peak_kib is not None else usage.ru_maxrss,
        "exit_status": server.proc.returncode,
    }
    pathlib.Path(a.out).write_text(json.dumps(result, indent=1) + "\n")
    print("lsp %s (%s sync): open %.0f ms, edit median %.1f ms, hover %.2f ms, documentSymbol %.0f ms, "
          "peak %.1f MiB, %d diagnostics shown" % (
              a.source, result["sync"], open_ms, statistics.median(edits), statistics.median(hovers),
              statistics.median(symbols) if symbols else float("nan"), result["peak_kib"] / 1024, shown[-1]),
          file=sys.stderr)


if __name__ == "__main__":
    main()
