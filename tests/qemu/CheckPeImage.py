#!/usr/bin/env python3
"""Checks that a UEFI image is what firmware will load: PE32+ for x86-64, the expected subsystem,
relocatable (relocations not stripped, a dynamic base; with --relocations also a non-empty .reloc
section), nothing imported, and an entry point inside an executable section; and that firmware
which protects images can: sections on 4 KiB pages of their own, none both writable and
executable, NX_COMPAT set. With --max-bytes, the file is at most that long."""
import argparse
import struct
import sys

MACHINE_X64 = 0x8664
OPTIONAL_MAGIC_PE32_PLUS = 0x20B
FILE_RELOCS_STRIPPED = 0x0001
FILE_EXECUTABLE_IMAGE = 0x0002
DIRECTORY_IMPORT = 1
DIRECTORY_BASE_RELOCATION = 5
DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100
SECTION_MEM_EXECUTE = 0x20000000
SECTION_MEM_WRITE = 0x80000000
PAGE = 0x1000


def check_image(path, subsystem, relocations, max_bytes):
    data = open(path, "rb").read()
    faults = []
    if max_bytes is not None and len(data) > max_bytes:
        faults.append(f"{len(data)} bytes, more than {max_bytes}")
    if data[:2] != b"MZ":
        return [f"{path}: no MZ header"]
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset : pe_offset + 4] != b"PE\0\0":
        return [f"{path}: no PE signature at 0x{pe_offset:X}"]
    coff = pe_offset + 4
    machine, section_count, _, _, _, optional_size, characteristics = struct.unpack_from(
        "<HHIIIHH", data, coff
    )
    optional = coff + 20
    (magic,) = struct.unpack_from("<H", data, optional)
    if machine != MACHINE_X64:
        faults.append(f"machine 0x{machine:04X}, expected 0x{MACHINE_X64:04X}")
    if magic != OPTIONAL_MAGIC_PE32_PLUS:
        return [f"{path}: optional header magic 0x{magic:03X}, expected PE32+ (0x20B)"]
    if characteristics & FILE_RELOCS_STRIPPED:
        faults.append("relocations stripped (linked /fixed)")
    if not characteristics & FILE_EXECUTABLE_IMAGE:
        faults.append("not marked executable")

    (entry,) = struct.unpack_from("<I", data, optional + 16)
    section_alignment, file_alignment = struct.unpack_from("<II", data, optional + 32)
    if section_alignment < PAGE or section_alignment & (section_alignment - 1):
        faults.append(f"section alignment 0x{section_alignment:X}, not whole pages")
    if file_alignment == 0 or file_alignment & (file_alignment - 1):
        faults.append(f"file alignment 0x{file_alignment:X}, not a power of two")
    image_subsystem, dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
    (directory_count,) = struct.unpack_from("<I", data, optional + 108)
    directories = [
        struct.unpack_from("<II", data, optional + 112 + 8 * index)
        for index in range(directory_count)
    ]
    if image_subsystem != subsystem:
        faults.append(f"subsystem 0x{image_subsystem:X}, expected 0x{subsystem:X}")
    if not dll_characteristics & DLL_DYNAMIC_BASE:
        faults.append("no dynamic base")
    if not dll_characteristics & DLL_NX_COMPAT:
        faults.append("not marked NX_COMPAT")
    if directory_count > DIRECTORY_IMPORT and directories[DIRECTORY_IMPORT][1] != 0:
        faults.append("has an import directory")
    has_relocations = (directory_count > DIRECTORY_BASE_RELOCATION
                       and directories[DIRECTORY_BASE_RELOCATION][1] != 0)
    if relocations and not has_relocations:
        faults.append("no base-relocation directory")

    sections = {}
    entry_executable = False
    table = optional + optional_size
    for index in range(section_count):
        name, virtual_size, address, _, _, _, _, _, _, flags = struct.unpack_from(
            "<8sIIIIIIHHI", data, table + 40 * index
        )
        name = name.rstrip(b"\0").decode("ascii", "replace")
        sections[name] = (address, virtual_size)
        if flags & SECTION_MEM_EXECUTE and address <= entry < address + virtual_size:
            entry_executable = True
        if address % PAGE:
            faults.append(f"section {name} at 0x{address:X}, not on a page of its own")
        if flags & SECTION_MEM_EXECUTE and flags & SECTION_MEM_WRITE:
            faults.append(f"section {name} writable and executable")
    if relocations and ".reloc" not in sections:
        faults.append("no .reloc section")
    if ".idata" in sections:
        faults.append("has an .idata section")
    if not entry_executable:
        faults.append(f"entry point 0x{entry:X} is not in an executable section")
    return [f"{path}: {fault}" for fault in faults]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--subsystem", required=True, type=lambda text: int(text, 0))
    parser.add_argument("--relocations", action="store_true",
                        help="require a base-relocation section (the image has absolute pointers)")
    parser.add_argument("--max-bytes", type=int, help="the largest the file may be")
    parser.add_argument("images", nargs="+")
    options = parser.parse_args()
    faults = []
    for path in options.images:
        image_faults = check_image(path, options.subsystem, options.relocations,
                                   options.max_bytes)
        faults += image_faults
        if not image_faults:
            print(f"ok {path}")
    for fault in faults:
        print(f"FAIL {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
