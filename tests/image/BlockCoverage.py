#!/usr/bin/env python3
"""The suite's coverage of the shipped bytes: the basic blocks each image test's runs executed
(tests/support/ImageBlocks.h writes them, one file a test and image), merged over the whole suite,
reported per function of each image (names from its link map), and held to the list of blocks no
test reaches, each with its reason (tests/image/UnreachedBlocks.txt): a line names one block
(IMAGE FUNCTION+OFFSET REASON) or how many of a function's blocks share one reason (IMAGE FUNCTION
COUNT REASON). Fails on an unreached block the list does not give, on a listed block that a test
reaches or that is no longer there, and on a count that is not the function's.

Judged only when every image test ran: a partial run (ctest -R) is skipped (exit 77), since its
unreached blocks would be the other tests'."""
import argparse
import json
import pathlib
import re
import subprocess
import sys
import zlib

SKIPPED = 77
BLOCK = re.compile(r"^0x([0-9A-F]{8}) 0x([0-9A-F]{4}) ([01])$")
CRC = re.compile(r"\(crc32 0x([0-9A-F]{8})\)")
# A code symbol of the map: section 1 (.text), its offset there, its name, its address.
SYMBOL = re.compile(r"^\s*0001:([0-9a-f]{8})\s+(\S+)\s+([0-9a-f]{16})\s")
PREFERRED_BASE = re.compile(r"Preferred load address is ([0-9a-f]{16})")


def image_tests(ctest, build):
    """The names of the tests that record blocks, as CTest lists them."""
    listing = subprocess.run([ctest, "--show-only=json-v1", "-L", "image-blocks"], cwd=build,
                             capture_output=True, text=True, check=True).stdout
    def labels(test):
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                return prop["value"]
        return []
    # The fixture's set-up and this check come along with the label; they record nothing.
    return {test["name"] for test in json.loads(listing)["tests"] if "image-blocks" in labels(test)}


def record_name(test):
    """The name a test's record takes: its CTest name without the parameter CTest adds to a
    parameterised test's, '/' written as '~'."""
    return test.split("  # GetParam() = ")[0].replace("/", "~")


def merged_blocks(records, crc):
    """(offset, size) -> executed, over every record of the image with this CRC, in order."""
    blocks = {}
    for path in sorted(records.glob("*.blocks")):
        lines = path.read_text().splitlines()
        found = CRC.search(lines[0]) if lines else None
        if not found or int(found.group(1), 16) != crc:
            continue  # another build's image
        for line in lines[1:]:
            match = BLOCK.match(line)
            if not match:
                raise SystemExit(f"{path}: not a block line: {line!r}")
            key = (int(match.group(1), 16), int(match.group(2), 16))
            blocks[key] = blocks.get(key, False) or match.group(3) == "1"
    return dict(sorted(blocks.items()))


def functions(map_file):
    """The code symbols by image offset, from the link map."""
    text = map_file.read_text()
    base = int(PREFERRED_BASE.search(text).group(1), 16)
    symbols = {}
    for line in text.splitlines():
        match = SYMBOL.match(line)
        if match:
            symbols[int(match.group(3), 16) - base] = match.group(2)
    return sorted(symbols.items())


def demangled(names):
    """Mangled name -> its C++ signature, where llvm-undname is there to read it."""
    mangled = [name for name in names if name.startswith("?")]
    readable = {name: name for name in names}
    try:
        done = subprocess.run(["llvm-undname"], input="\n".join(mangled) + "\n",
                              capture_output=True, text=True).stdout
    except OSError:
        return readable
    # Each name is echoed, then its signature, then an empty line.
    lines = done.split("\n")
    for at in range(0, len(lines) - 1, 3):
        if lines[at] in readable and not lines[at + 1].startswith("error"):
            readable[lines[at]] = re.sub(r"\b(public|private|protected): |\b__cdecl |\b__ptr64\b",
                                         "", lines[at + 1]).strip()
    return readable


def short_name(signature):
    """The function's qualified name out of its signature: 'TextSink::Put' out of
    "void `anonymous namespace'::TextSink::Put(char)", without spaces."""
    signature = signature.replace("`anonymous namespace'::", "")
    depth, end = 0, len(signature)
    for at, c in enumerate(signature):
        depth += c == "<"
        depth -= c == ">"
        if c == "(" and depth == 0:
            end = at
            break
    head, depth, start = signature[:end], 0, 0
    for at, c in enumerate(head):
        depth += c == "<"
        depth -= c == ">"
        if c == " " and depth == 0:
            start = at + 1
    return head[start:].replace(" ", "")


def readable_names(symbols):
    """Each symbol's short name, where the short names stay apart; else the symbol itself."""
    signatures = demangled([name for _, name in symbols])
    shorts = {name: short_name(signatures[name]) for _, name in symbols}
    taken = [short for short in shorts.values()]
    return {name: short if taken.count(short) == 1 else name for name, short in shorts.items()}


def owner(symbols, offset):
    """The symbol a block belongs to and the block's offset in it."""
    name, start = "(no symbol)", 0
    for at, symbol in symbols:
        if at > offset:
            break
        name, start = symbol, at
    return name, offset - start


def listed_reasons(path):
    """(image, FUNCTION+OFFSET or FUNCTION) -> (count or None, reason), from the list of blocks
    no test reaches."""
    reasons = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split(None, 3)
        if len(fields) >= 4 and "+" not in fields[1] and fields[2].isdigit():
            reasons[(fields[0], fields[1])] = (int(fields[2]), fields[3])
        elif len(fields) >= 3 and "+" in fields[1]:
            reasons[(fields[0], fields[1])] = (None, line.split(None, 2)[2])
        else:
            raise SystemExit(f"{path}:{number}: IMAGE FUNCTION+OFFSET REASON or IMAGE FUNCTION "
                             f"COUNT REASON, not {line!r}")
    return reasons


def judge(image, blocks, symbols, reasons):
    """The faults of one image's unreached blocks against the list."""
    faults, counted, listed = [], {}, set()
    for (offset, size), executed in blocks.items():
        if executed:
            continue
        name, within = owner(symbols, offset)
        block = (image.name, f"{name}+0x{within:X}")
        if block in reasons:
            listed.add(block)
            print(f"  never reached: {block[1]}: {reasons[block][1]}")
        elif (image.name, name) in reasons:
            counted[(image.name, name)] = counted.get((image.name, name), 0) + 1
        else:
            faults.append(f"{block[0]} {block[1]} (image offset 0x{offset:X}, {size} bytes): no "
                          f"test reaches it and no reason is listed")
    for key, (count, reason) in sorted(reasons.items()):
        if key[0] != image.name:
            continue
        if count is None and key not in listed:
            faults.append(f"{key[0]} {key[1]}: listed as never reached, but a test reaches it or "
                          f"it is no block of the image")
        elif count is not None and counted.get(key, 0) != count:
            faults.append(f"{key[0]} {key[1]}: {count} blocks listed as never reached, "
                          f"{counted.get(key, 0)} are")
        elif count is not None:
            print(f"  never reached: {count} of {key[1]}: {reason}")
    return faults


def report(image, blocks, symbols):
    """Per function: blocks, executed, never reached."""
    per_function = {}
    for (offset, _), ran in blocks.items():
        name, _ = owner(symbols, offset)
        counts = per_function.setdefault(name, [0, 0])
        counts[0] += 1
        counts[1] += ran
    total = sum(c[0] for c in per_function.values())
    ran = sum(c[1] for c in per_function.values())
    print(f"{image.name}: {ran} of {total} blocks executed, {total - ran} never reached")
    for name, (count, executed) in sorted(per_function.items()):
        print(f"  {executed:4}/{count:<4} {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--records", required=True, type=pathlib.Path)
    parser.add_argument("--unreached", required=True, type=pathlib.Path)
    parser.add_argument("images", nargs="+", type=pathlib.Path)
    options = parser.parse_args()

    ran = {path.name for path in (options.records / "tests").glob("*")}
    missing = sorted(t for t in image_tests(options.ctest, options.build) if record_name(t) not in ran)
    if missing:
        print(f"coverage not judged: {len(missing)} image tests did not run (a partial run?), "
              f"among them {missing[0]}")
        return SKIPPED

    reasons = listed_reasons(options.unreached)
    faults = []
    for image in options.images:
        crc = zlib.crc32(image.read_bytes())
        blocks = merged_blocks(options.records / image.name, crc)
        if not blocks:
            faults.append(f"{image.name}: no test recorded its blocks")
            continue
        symbols = functions(image.with_suffix(".map"))
        names = readable_names(symbols)
        symbols = [(at, names[name]) for at, name in symbols]
        report(image, blocks, symbols)
        faults += judge(image, blocks, symbols, reasons)
    for fault in faults:
        print(f"FAIL {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
