#!/usr/bin/env python3
"""Checks the build settings a built driver carries against the configured ones: the settings
record found in an image (read here from its bytes, apart from the tool's reader), or the
settings korrin-sim --version reports for the driver linked into it."""
import argparse
import struct
import subprocess
import sys

SIGNATURE = b"KorrinBS"
VERSION = 1
# The record's layout, little-endian and without padding, field by field.
LAYOUT = "<8sHHIQIIIIHHHBBBBBBBBBB"
FIELDS = ["signature", "version", "size", "KORRIN_UART_INIT_BAUD", "KORRIN_PCI_EXPRESS_BASE",
          "KORRIN_MINIMUM_FIRMWARE_REVISION", "unload_image_count", "KORRIN_PRINT_LEVEL_MASK",
          "KORRIN_FIXED_PRINT_LEVEL_MASK", "KORRIN_ACPI_IO_BASE", "KORRIN_SERIAL_PORT_BASE",
          "KORRIN_UART_INIT_BASE", "KORRIN_UART_INIT_DATA_BITS", "KORRIN_UART_INIT_STOP_FIELD",
          "KORRIN_UART_INIT_PARITY", "KORRIN_UART_INIT_BREAK", "KORRIN_SERIAL_CONSOLE_OUTPUT",
          "KORRIN_USB_DEBUG_OUTPUT", "KORRIN_USB_CONTROLLER_BUS", "KORRIN_USB_CONTROLLER_DEVICE",
          "KORRIN_USB_CONTROLLER_FUNCTION", "KORRIN_DEBUG_PROPERTY_MASK"]


def number(text):
    """A setting as CMake or the tool spells it: a number, or a switch ON or OFF."""
    switches = {"ON": 1, "OFF": 0}
    return switches[text.upper()] if text.upper() in switches else int(text, 0)


def image_settings(path):
    data = open(path, "rb").read()
    size = struct.calcsize(LAYOUT)
    found = [at for at in range(len(data)) if data.startswith(SIGNATURE, at)]
    records = [dict(zip(FIELDS, struct.unpack_from(LAYOUT, data, at))) for at in found
               if at + size <= len(data)]
    records = [r for r in records if r["version"] == VERSION and r["size"] == size]
    if len(records) != 1:
        sys.exit(f"{path}: {len(records)} settings records, expected one")
    record = records[0]
    if record["unload_image_count"] != 0:
        sys.exit(f"{path}: unload-image count {record['unload_image_count']}, expected 0")
    return {name: value for name, value in record.items() if name.startswith("KORRIN_")}


def tool_settings(path):
    text = subprocess.run([path, "--version"], capture_output=True, text=True, check=True).stdout
    if "build settings:\n" not in text:
        sys.exit(f"{path} --version reports no build settings:\n{text}")
    lines = text.split("build settings:\n", 1)[1].splitlines()
    return {name: number(value) for name, value in (line.split("=", 1) for line in lines)}


def tool_image_settings(tool, image):
    """What `TOOL settings IMAGE` reads from the image."""
    text = subprocess.run([tool, "settings", image], capture_output=True, text=True,
                          check=True).stdout
    return {name: number(value) for name, value in
            (line.split("=", 1) for line in text.splitlines())}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--image", help="a built driver image")
    source.add_argument("--tool", help="a korrin-sim executable")
    parser.add_argument("--reader", help="with --image: korrin-sim, whose settings subcommand "
                        "must read the same")
    parser.add_argument("--expect", nargs="+", default=[], metavar="NAME=VALUE")
    options = parser.parse_args()
    found = image_settings(options.image) if options.image else tool_settings(options.tool)
    if options.image and options.reader:
        read = tool_image_settings(options.reader, options.image)
        if read != found:
            sys.exit(f"{options.reader} settings {options.image}: {read}, the record holds {found}")
    expected = {name: number(value) for name, value in (e.split("=", 1) for e in options.expect)}
    faults = []
    for name in sorted(set(expected) | set(found)):
        if expected.get(name) != found.get(name):
            faults.append(f"{name}: expected {expected.get(name)}, found {found.get(name)}")
    for fault in faults:
        print(f"{options.image or options.tool}: {fault}")
    if faults:
        sys.exit(1)
    print(f"{options.image or options.tool}: {len(found)} settings as configured")


if __name__ == "__main__":
    main()
