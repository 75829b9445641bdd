#!/usr/bin/env python3
"""Fails when a driver source includes from a layer above its own.

The driver's layers, bottom to top. A file may include from its own layer or from one below;
quoted includes resolve as the compiler does (the file's folder, then src/Include, then src/),
and an include that resolves nowhere is an error too, so a typo cannot hide a dependency. The
driver has no standard library: angle includes are limited to the compiler's own headers.
"""
import argparse
import pathlib
import re
import sys

LAYERS = [
    ("Include", "UEFI types, build settings, the seam, the assertion and module-entry interfaces"),
    ("Platform/X64", "the seam on a real CPU"),
    ("Library/Base", "formatter, register and PCI access, math"),
    ("Library/Timer", "ACPI PM timer delay"),
    ("Library/Console", "UART, USB debug port, routing"),
    ("Library/Debug", "debug print and assertions: format, then hand to the console"),
    ("Library/Uefi", "firmware references and their constructors"),
    ("Library/Entry", "image entry: revision check, constructors in order, module entry"),
    ("Driver", "module entry, stepping, programming pass, message bus, tables"),
]
COMPILER_HEADERS = {"stdint.h", "stddef.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    """Index of the layer a path under src/ belongs to, or None."""
    text = relative.as_posix()
    for index, (folder, _) in enumerate(LAYERS):
        if text.startswith(folder + "/"):
            return index
    return None


def resolve(src, including, name):
    for base in (including.parent, src / "Include", src):
        candidate = base / name
        if candidate.is_file():
            resolved = candidate.resolve()
            if src.resolve() in resolved.parents:
                return resolved.relative_to(src.resolve())
    return None


def check(src):
    faults = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        relative = path.relative_to(src)
        own = layer_of(relative)
        if own is None:
            faults.append(f"src/{relative}: in no layer; add its folder to {__file__}")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"src/{relative}:{number}"
            if kind == "<":
                if name not in COMPILER_HEADERS:
                    faults.append(f"{where}: <{name}> is not a compiler header; the driver has no "
                                  "standard library")
                continue
            target = resolve(src, path, name)
            if target is None:
                faults.append(f'{where}: "{name}" resolves to no file under src/')
                continue
            theirs = layer_of(target)
            if theirs is None or theirs > own:
                above = LAYERS[theirs][0] if theirs is not None else "no layer"
                faults.append(f'{where}: "{name}" is in {above}, above {LAYERS[own][0]}')
    return files, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", type=pathlib.Path, help="the driver's src/ folder")
    args = parser.parse_args()
    files, faults = check(args.src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers, bottom to top: "
              + " < ".join(folder for folder, _ in LAYERS))
        return 1
    print(f"{len(files)} files, every include from its own layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
