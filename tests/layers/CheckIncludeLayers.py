#!/usr/bin/env python3
"""Fails when a source includes from a folder it must not depend on.

Every quoted include is a path from the top of the tree, the one include root. The driver's
layers are a stack, bottom to top: a driver file includes from its own layer or one below, and
angle includes are limited to the compiler's own headers, since the driver has no standard
library. The model is built on the driver's interfaces alone (src/Include: the seam, the UEFI
types, the build settings), never on the driver's code or libraries, so that what the silicon
fixes it states itself; the tool is built on the model; within each, a folder includes only from
the folders listed for it. An include that names no file is an error
too, so a typo cannot hide a dependency.
"""
import argparse
import pathlib
import re
import sys

DRIVER_LAYERS = [
    ("src/Include", "UEFI types, build settings, the seam, the assertion and module-entry interfaces"),
    ("src/Platform/X64", "the seam on a real CPU"),
    ("src/Library/Base", "formatter, register and PCI access, math"),
    ("src/Library/Timer", "ACPI PM timer delay"),
    ("src/Library/Console", "UART, USB debug port, routing"),
    ("src/Library/Debug", "debug print and assertions: format, then hand to the console"),
    ("src/Library/Uefi", "firmware references and their constructors"),
    ("src/Library/Entry", "image entry: revision check, constructors in order, module entry"),
    ("src/Driver", "module entry, stepping, programming pass, message bus, tables"),
]
DRIVER = "src"
INTERFACES = "src/Include"
# Hosted folders and what each may include besides itself.
HOSTED = {
    "model/machine": ("the machine: address map, trace, time, the seam", [INTERFACES]),
    "model/devices": ("the SoC's devices", ["model/machine", INTERFACES]),
    "model/firmware": ("system table and variable store", ["model/machine", INTERFACES]),
    "model/board": ("a board: its devices, faults and one boot", ["model/machine", "model/devices",
                                                                  "model/firmware", INTERFACES]),
    "model/image": ("the built image run under CPU emulation", ["model", INTERFACES]),
    "tool/files": ("files the tool reads and writes", ["model", DRIVER]),
    "tool/tables": ("the driver's tables as data", [DRIVER]),
    "tool/check": ("a board's log against the tables", ["tool/tables", DRIVER]),
    "tool/map": ("bit maps of registers", ["tool/tables", "model/devices", DRIVER]),
    "tool/firmware": ("firmware images: volumes, files, variable stores", ["tool/files", "model",
                                                                          DRIVER]),
    "tool/qemu": ("a QEMU boot of a firmware: its run, cache, scratch folder and clean-up",
                  ["tool/firmware", "tool/files", "model", DRIVER]),
    "tool/flags": ("flag groups every command shares", ["tool/files", "tool/tables", "model",
                                                        DRIVER]),
    "tool/boot": ("one boot and its report", ["tool/flags", "tool/files", "tool/tables", "model",
                                              DRIVER]),
    "tool/commands": ("each command's command line", ["tool/files", "tool/flags", "tool/tables",
                                                      "tool/check", "tool/map", "tool/firmware",
                                                      "tool/qemu", "tool/boot", "model", DRIVER]),
    "tool/cli": ("korrin-sim's command line", ["tool", "model", DRIVER]),
}
COMPILER_HEADERS = {"stdint.h", "stddef.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def driver_layer(path):
    for index, (folder, _) in enumerate(DRIVER_LAYERS):
        if under(path, folder):
            return index
    return None


def hosted_folder(path):
    matches = [folder for folder in HOSTED if under(path, folder)]
    return max(matches, key=len) if matches else None


def fault_of(own, target):
    """Why a file at path `own` may not include `target`, or None when it may."""
    if under(own, DRIVER):
        mine, theirs = driver_layer(own), driver_layer(target)
        if mine is None:
            return f"{own}: in no layer; add its folder to {__file__}"
        if theirs is None or theirs > mine:
            above = DRIVER_LAYERS[theirs][0] if theirs is not None else "no driver layer"
            return f"{target} is in {above}, above {DRIVER_LAYERS[mine][0]}"
        return None
    folder = hosted_folder(own)
    if folder is None:
        return f"{own}: in no folder of the check; add it to {__file__}"
    allowed = [folder] + HOSTED[folder][1]
    if any(under(target, a) for a in allowed):
        return None
    return f"{target} is outside what {folder} builds on ({', '.join(HOSTED[folder][1])})"


def check(root, tops):
    faults = []
    files = sorted(p for top in tops for p in (root / top).rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        own = path.relative_to(root).as_posix()
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"{own}:{number}"
            if kind == "<":
                if under(own, DRIVER) and name not in COMPILER_HEADERS:
                    faults.append(f"{where}: <{name}> is not a compiler header; the driver has no "
                                  "standard library")
                continue
            if not (root / name).is_file():
                faults.append(f'{where}: "{name}" names no file under the top of the tree')
                continue
            fault = fault_of(own, name)
            if fault:
                faults.append(f"{where}: {fault}")
    return files, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", type=pathlib.Path, help="the top of the tree")
    args = parser.parse_args()
    files, faults = check(args.root, [DRIVER, "model", "tool"])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers. Driver, bottom to top: "
              + " < ".join(folder for folder, _ in DRIVER_LAYERS)
              + "; then model/ on the driver, tool/ on the model.")
        return 1
    print(f"{len(files)} files, every include from its own layer or one it builds on")
    return 0


if __name__ == "__main__":
    sys.exit(main())
