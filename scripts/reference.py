#!/usr/bin/env python3
"""Writes docs/reference.md, the command reference, from korrin-sim's own help: every command and
subcommand it lists, each as its --help prints it. Regenerate it after changing a help text:
    scripts/reference.py > docs/reference.md
The suite's docs.Reference runs it with --check and fails when the file differs."""
import argparse
import os
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INTRO = """# Command reference

Generated from the tools' own help by `scripts/reference.py > docs/reference.md`; the suite fails
when this file and the help differ. `korrin-sim-usb` and `korrin-sim-production` take the same
commands and flags as `korrin-sim` (their help differs only in the name). What the flags mean
beyond a line, with examples, is in [using.md](using.md) and [integrating.md](integrating.md).
"""


def help_text(tool, command):
    done = subprocess.run([tool, *command, "--help"], stdout=subprocess.PIPE, check=True)
    return done.stdout.decode("utf-8")


def subcommands(text):
    """The subcommands a help lists, in its order."""
    names, listing = [], False
    for line in text.split("\n"):
        if line.startswith("Subcommands:"):
            listing = True
        elif listing and line.startswith("  ") and line.strip():
            names.append(line.split()[0])
        elif listing:
            listing = False
    return names


def reference(tool):
    sections, pending = [], [[]]
    while pending:
        command = pending.pop(0)
        text = help_text(tool, command)
        sections.append((command, text))
        pending[0:0] = [command + [name] for name in subcommands(text)]
    out = [INTRO]
    for command, text in sections:
        name = " ".join(["korrin-sim", *command])
        out.append(f"## {name}\n\n```console\n$ ./{name} --help\n{text.rstrip()}\n```\n")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", default=os.path.join(TOP, "korrin-sim"),
                        help="the korrin-sim to ask (default: the tree's wrapper, which builds it)")
    parser.add_argument("--check", metavar="FILE", help="compare with FILE instead of printing")
    args = parser.parse_args()
    text = reference(args.tool)
    if not args.check:
        sys.stdout.write(text)
        return 0
    with open(args.check, encoding="utf-8") as written:
        if written.read() == text:
            return 0
    print(f"{args.check} differs from the help; regenerate it: scripts/reference.py > "
          "docs/reference.md")
    return 1


if __name__ == "__main__":
    sys.exit(main())
