#!/usr/bin/env python3
"""Runs every command a document shows and compares what it prints with what the document shows,
so an example cannot go stale. The convention (docs/developing.md, "Documented examples"):

- A fenced block whose info string starts with `console` is run. Each line starting with `$ ` is a
  command (a line ending in a backslash goes on on the next); the lines after it, up to the next
  command, are its output: stdout and stderr as a terminal shows them.
- In the output shown, a line that is only `...` stands for any number of lines, and `...` inside
  a line for any text within it.
- A command must exit 0; show a failure with `|| echo "exit $?"`.
- Words after `console` say what a block needs: `image` the built images (build/default/image),
  `qemu` QEMU and OVMF as well; such blocks run only in the default preset. A `setup` block runs
  only with --setup, in the top of the tree, as a newcomer types it, through the real wrappers
  (which configure and build the default preset: the suite runs it alone). A `ci` block's
  commands are what CI runs, too long to run here: each must be a line of .ci/run or of
  scripts/test.sh, which .ci/run calls, and shows no output.
- Every other fenced block names what it holds (`text`, `cmake`, ...) and shows no `$ ` line.

The commands of one document run in order in one scratch folder, where ./korrin-sim,
./korrin-sim-usb and ./korrin-sim-production are the built tools (also on PATH) and
build/default is the default build when the images are there."""
import argparse
import os
import re
import shutil
import subprocess
import sys

FENCE = "```"
KNOWN_NEEDS = {"image", "qemu", "setup", "ci"}
CR_LF = re.compile(b"\r+\n")


class Example:
    def __init__(self, doc, line, command, expected, needs):
        self.doc, self.line, self.command, self.expected, self.needs = (doc, line, command,
                                                                        expected, needs)


def parse(doc, text):
    """The document's commands in order; a fenced block that breaks the convention is an error."""
    examples, errors = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if not lines[i].lstrip().startswith(FENCE):
            i += 1
            continue
        start = i
        if lines[i] != lines[i].lstrip():
            errors.append(f"{doc}:{start + 1}: a fence starts at the line's start")
        words = lines[i].strip()[len(FENCE):].split()
        i += 1
        body = []
        while i < len(lines) and not lines[i].lstrip().startswith(FENCE):
            body.append(lines[i])
            i += 1
        i += 1
        if not words:
            errors.append(f"{doc}:{start + 1}: a fenced block names what it holds "
                          "(console to run it, text otherwise)")
            continue
        if words[0] != "console":
            if any(line.startswith("$ ") for line in body):
                errors.append(f"{doc}:{start + 1}: a block of {words[0]} shows a command; "
                              "make it a console block")
            continue
        needs = set(words[1:])
        if needs - KNOWN_NEEDS:
            errors.append(f"{doc}:{start + 1}: unknown need {' '.join(sorted(needs - KNOWN_NEEDS))}")
        if not body or not body[0].startswith("$ "):
            errors.append(f"{doc}:{start + 1}: a console block starts with a command ($ )")
            continue
        at = 0
        while at < len(body):
            line_number = start + 2 + at
            command = body[at][2:]
            at += 1
            while command.endswith("\\") and at < len(body):
                command += "\n" + body[at]
                at += 1
            expected = []
            while at < len(body) and not body[at].startswith("$ "):
                expected.append(body[at])
                at += 1
            examples.append(Example(doc, line_number, command, expected, needs))
    return examples, errors


def line_pattern(expected):
    return re.compile(".*".join(re.escape(part) for part in expected.split("...")), re.DOTALL)


def matches(expected, actual):
    """Whether the lines printed are the lines shown, `...` standing for what it elides."""
    memo = {}

    def at(e, a):
        if (e, a) in memo:
            return memo[(e, a)]
        if e == len(expected):
            result = a == len(actual)
        elif expected[e].strip() == "...":
            result = any(at(e + 1, skip) for skip in range(a, len(actual) + 1))
        else:
            result = (a < len(actual) and line_pattern(expected[e]).fullmatch(actual[a]) is not None
                      and at(e + 1, a + 1))
        memo[(e, a)] = result
        return result

    return at(0, 0)


def scratch_folder(work, doc, tools, build):
    folder = os.path.join(work, os.path.basename(doc).removesuffix(".md"))
    shutil.rmtree(folder, ignore_errors=True)
    bin_folder = os.path.join(folder, ".bin")
    os.makedirs(bin_folder)
    for tool in tools:
        for place in (folder, bin_folder):
            os.symlink(tool, os.path.join(place, os.path.basename(tool)))
    if build:
        os.makedirs(os.path.join(folder, "build"))
        os.symlink(build, os.path.join(folder, "build", "default"))
    return folder, bin_folder


def ci_commands(top):
    """The command lines CI runs: .ci/run's and those of the script it calls."""
    lines = []
    for script in (os.path.join(".ci", "run"), os.path.join("scripts", "test.sh")):
        with open(os.path.join(top, script), encoding="utf-8") as text:
            lines += [line.strip() for line in text]
    return [line for line in lines if line and not line.startswith("#")]


def run(example, folder, bin_folder, top):
    """The example's failure, or None."""
    where = f"{example.doc}:{example.line}: $ {example.command}"
    if "ci" in example.needs:
        if example.command.split("#")[0].strip() not in ci_commands(top):
            return f"{where}\n  is no command .ci/run or scripts/test.sh runs"
        if example.expected:
            return f"{where}\n  shows output, which a command CI runs is not compared with"
        return None
    if "setup" in example.needs:
        folder = top
    env = dict(os.environ, PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
    env.pop("COLUMNS", None)
    try:
        done = subprocess.run(["bash", "-c", example.command], cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300)
    except subprocess.TimeoutExpired:
        return f"{where}\n  did not end within 300 s"
    # A terminal shows CR LF, the UART's line end, as a line end.
    actual = CR_LF.sub(b"\n", done.stdout).decode("utf-8", "replace").split("\n")
    if actual and actual[-1] == "":
        actual.pop()
    if done.returncode != 0:
        return (f"{where}\n  exit {done.returncode} (show a failure with || echo \"exit $?\"):\n"
                + "\n".join("    " + line for line in actual[-20:]))
    if not matches(example.expected, actual):
        shown = "\n".join("    " + line for line in example.expected)
        printed = "\n".join("    " + line for line in actual[:200])
        return f"{where}\n  shows:\n{shown}\n  prints:\n{printed}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--doc", action="append", required=True,
                        help="a document (Markdown), repeatable")
    parser.add_argument("--top", required=True, help="the top of the tree")
    parser.add_argument("--tool", action="append", default=[], help="a built tool, repeatable")
    parser.add_argument("--work", required=True, help="where the scratch folders go")
    parser.add_argument("--build", help="the default build, when its images are there")
    parser.add_argument("--with", dest="features", action="append", default=[],
                        choices=["image", "qemu"], help="what this build can run, repeatable")
    parser.add_argument("--setup", action="store_true",
                        help="run the setup blocks, and only those")
    args = parser.parse_args()
    # A ci block is checked, never run, so every build can check it.
    args.features += ["setup"] if args.setup else ["ci"]
    status = 0
    for doc in args.doc:
        status |= run_document(doc, args)
    return status


def run_document(path, args):

    name = os.path.relpath(path, args.top)
    with open(path, encoding="utf-8") as doc:
        examples, errors = parse(name, doc.read())
    for error in errors:
        print(error)
    if errors:
        return 1
    folder, bin_folder = scratch_folder(args.work, path, args.tool, args.build)
    ran, failures, left = 0, 0, {}
    for example in examples:
        if args.setup != ("setup" in example.needs):
            reason = "the set-up's test" if args.setup is False else "the examples' test"
        elif example.needs - set(args.features):
            reason = "a build with " + " and ".join(sorted(example.needs - set(args.features)))
        else:
            ran += 1
            failure = run(example, folder, bin_folder, args.top)
            if failure:
                print(failure)
                failures += 1
            continue
        left[reason] = left.get(reason, 0) + 1
    print(f"{name}: {ran} commands run or held to CI, {failures} failed"
          + "".join(f"; {count} left to {reason}" for reason, count in sorted(left.items())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
