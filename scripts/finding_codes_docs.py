#!/usr/bin/python3
"""Writes the finding codes of `tavrelh check` into man/tavrelh.1.scd and
docs/reference.md, between their 'finding codes' markers, from the code
table in the tool (tool/check/findings.cpp), as `tavrelh check --list-codes
--format json` gives it. Run after a change to the table:

    scripts/finding_codes_docs.py build/tavrelh

A test (CheckCodes.ManPageAndReferenceHoldEveryCodeAsTheTableHasIt) fails
while the two disagree with the table."""
import json
import pathlib
import subprocess
import sys
import textwrap

ROOT = pathlib.Path(__file__).resolve().parent.parent


def scd(text):
    return text.replace("\\", "\\\\").replace("*", "\\*").replace("_", "\\_")


def indented(text):
    # A line that begins with '-' (an option wrapped to the front) would
    # start a list in scdoc: the dash is escaped.
    lines = textwrap.wrap(text, 72, break_on_hyphens=False)
    return "\n".join("\t" + ("\\" + line if line.startswith("-") else line) for line in lines)


def man_section(codes):
    out = []
    for c in codes:
        out.append("*%s* (%s)" % (c["code"], c["severity"]))
        out.append(indented(scd(c["title"][0].upper() + c["title"][1:]) + ". " + scd(c["fix"])))
        if c["example"]:
            out.append("")
            out.append(indented("Example: " + scd(" | ".join(c["example"].split("\n")))))
        out.append("")
    return "\n".join(out)


def reference_section(codes):
    def cell(text):
        return text.replace("|", "\\|")

    out = ["| Code | Severity | What is wrong | The fix |", "| --- | --- | --- | --- |"]
    for c in codes:
        out.append("| `%s` | %s | %s | %s |" % (c["code"], c["severity"], cell(c["title"]), cell(c["fix"])))
    out += ["", "What draws them: for a source, each line of the example a line of it (`^A` the byte 1); "
            "for a library, what it holds.", ""]
    for c in codes:
        example = c["example"]
        if not example:
            continue
        if "\n" in example:
            lines = "\n".join("  " + line for line in example.split("\n"))
            out.append("- `%s`:\n\n  ```\n%s\n  ```\n" % (c["code"], lines))
        else:
            out.append("- `%s`: %s\n" % (c["code"], example))
    return "\n".join(out)


def replace_between(path, begin, end, text):
    content = path.read_text()
    head, rest = content.split(begin + "\n", 1)
    _, tail = rest.split(end + "\n", 1)
    path.write_text(head + begin + "\n" + text.rstrip("\n") + "\n" + end + "\n" + tail)


def main():
    tavrelh = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "tavrelh")
    listing = subprocess.run([tavrelh, "check", "--list-codes", "--format", "json"], check=True,
                             capture_output=True, text=True).stdout
    codes = json.loads(listing)
    replace_between(ROOT / "man" / "tavrelh.1.scd", "; finding codes: begin", "; finding codes: end",
                    man_section(codes))
    replace_between(ROOT / "docs" / "reference.md", "<!-- finding codes: begin -->",
                    "<!-- finding codes: end -->", reference_section(codes))


if __name__ == "__main__":
    main()
