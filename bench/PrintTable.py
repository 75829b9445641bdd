#!/usr/bin/env python3
"""Prints the bench's one table (Markdown) from what scripts/bench.sh collected in one run: the
callgrind dumps of korrin-bench-format and korrin-bench-model, the JSON of korrin-bench-boot and
korrin-bench-model, and the UEFI images."""
import argparse
import json
import pathlib
import re
import subprocess
import sys

IMAGE_LIMIT = 12288
MAILBOX_ACCESSES_PER_RECORD = 9  # read, write, read back: three mailbox accesses each
SERIAL_ACCESSES_PER_BYTE = 2  # one line-status read that finds room, one data write


def fail(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def callgrind_counts(work):
    """Instructions of each formatter pass, by the name the program dumped it under."""
    counts = {}
    for dump in sorted(work.glob("callgrind.out.*")):
        text = dump.read_text()
        trigger = re.search(r"^desc: Trigger: Client Request: (\S+)$", text, re.M)
        summary = re.search(r"^summary: (\d+)$", text, re.M)
        if trigger and summary:
            counts[trigger.group(1)] = int(summary.group(1))
    return counts


def callgrind_summary(dump):
    match = re.search(r"^summary: (\d+)$", dump.read_text(), re.M)
    if not match:
        fail(f"no instruction count in {dump.name}")
    return int(match.group(1))


def best_rate(work, pattern, name):
    """The fastest turn's boots per second (the machine's load only ever slows a turn)."""
    rates = [b["items_per_second"] for path in work.glob(pattern)
             for b in json.loads(path.read_text())["benchmarks"] if b["name"] == name]
    if not rates:
        fail("the model's boots per second were not measured")
    return max(rates)


def format_lines(work):
    match = re.search(r"^lines (\d+)$", (work / "format.txt").read_text(), re.M)
    if not match:
        fail("korrin-bench-format printed no line count")
    return int(match.group(1))


def section_sizes(image):
    """Section name -> size in bytes, as llvm-objdump lists them."""
    listing = subprocess.run(["llvm-objdump", "-h", str(image)], capture_output=True, text=True,
                             check=True).stdout
    sizes = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0].isdigit():
            sizes[fields[1]] = int(fields[2], 16)
    return sizes


def ratio(value, peer):
    return f"{value / peer:.2f}" if peer else "-"


def production_rows(work, image_dir, debug_size):
    """The production build beside the debug build: a default boot's model time, as each tool's
    summary reports it, and the image's size."""
    times = {}
    for tool in ("korrin-sim", "korrin-sim-production"):
        path = work / f"summary-{tool}.json"
        if not path.exists():
            fail(f"no summary of {tool}'s default boot")
        times[tool] = json.loads(path.read_text())["model_time_ms"]
    production = image_dir / "KorrinProduction.efi"
    if not production.exists():
        fail("KorrinProduction.efi was not built")
    size = production.stat().st_size
    return [("Production build, model time of a default boot, ms",
             f"{times['korrin-sim-production']:,.3f}",
             f"debug build: {times['korrin-sim']:,.3f}",
             # Thousands of times shorter: two significant digits, not two decimals.
             f"{times['korrin-sim-production'] / times['korrin-sim']:.2g}"),
            ("KorrinProduction.efi, bytes", f"{size:,}", f"Korrin.efi: {debug_size:,}",
             ratio(size, debug_size))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True, type=pathlib.Path)
    parser.add_argument("--image-dir", required=True, type=pathlib.Path)
    parser.add_argument("--model-boots", required=True, type=int)
    options = parser.parse_args()

    rows = []
    counts = callgrind_counts(options.work)
    lines = format_lines(options.work)
    for name in ("korrin", "snprintf"):
        if name not in counts:
            fail(f"no callgrind count for the {name} pass")
    per_line = {name: count / lines for name, count in counts.items()}
    # For information only: the formatter is built for size and a boot is bound by its serial
    # line, so no figure of it is a goal.
    rows.append(("Formatter, instructions per register line, CR LF included (information)",
                 f"{per_line['korrin']:,.0f}",
                 "glibc snprintf + the same CR LF pass, a character at a time: "
                 f"{per_line['snprintf']:,.0f}",
                 ratio(per_line["korrin"], per_line["snprintf"])))

    benchmarks = {b["name"].split("/")[0]: b
                  for b in json.loads((options.work / "boot.json").read_text())["benchmarks"]}
    for name in ("BootInProcess", "BootThroughCli", "AccessesPerUnit"):
        if name not in benchmarks or benchmarks[name].get("error_occurred"):
            fail(f"benchmark {name} did not run")
    in_process = benchmarks["BootInProcess"]["items_per_second"]
    cli = benchmarks["BootThroughCli"]["items_per_second"]
    ideal_rate = best_rate(options.work, "model-*.json", "ModelBoot")
    timed_rate = best_rate(options.work, "model-*.json", "ModelTimedBoot")
    rows.append(("Model, whole default boots per second in-process (sim::Boot, trace off), "
                 "ideal devices", f"{ideal_rate:,.0f}", f"timed devices: {timed_rate:,.0f}",
                 ratio(ideal_rate, timed_rate)))
    ideal = callgrind_summary(options.work / "model-ideal.callgrind") / options.model_boots
    timed = callgrind_summary(options.work / "model-timed.callgrind") / options.model_boots
    rows.append(("Model, instructions per whole default boot, ideal devices", f"{ideal:,.0f}",
                 f"timed devices: {timed:,.0f}", ratio(ideal, timed)))
    rows.append(("Tool, whole default boots per second in-process (its own function)",
                 f"{in_process:,.0f}", f"through the CLI: {cli:,.0f}", ratio(in_process, cli)))

    # The built image beside the hosted build: in-process on ideal devices, and timed through
    # the CLI as users run it (a ratio of 0.2 is five times the hosted build's time).
    image_boot = benchmarks.get("ImageBootInProcess")
    if image_boot and not image_boot.get("error_occurred"):
        image_rate = image_boot["items_per_second"]
        rows.append(("Korrin.efi under emulation, whole default boots per second in-process "
                     "(--image)", f"{image_rate:,.1f}", f"the hosted build: {in_process:,.0f}",
                     ratio(image_rate, in_process)))
    timed = benchmarks.get("TimedBootThroughCli")
    image_timed = benchmarks.get("ImageTimedBootThroughCli")
    if timed and image_timed and not image_timed.get("error_occurred"):
        rows.append(("Korrin.efi under emulation, timed default boots per second through the CLI "
                     "(--image)", f"{image_timed['items_per_second']:,.1f}",
                     f"the hosted build: {timed['items_per_second']:,.1f}",
                     ratio(image_timed["items_per_second"], timed["items_per_second"])))

    driver = options.image_dir / "Korrin.efi"
    usb = options.image_dir / "KorrinUsb.efi"
    size = driver.stat().st_size
    rows.append(("Korrin.efi, bytes", f"{size:,}", f"limit: {IMAGE_LIMIT:,}",
                 ratio(size, IMAGE_LIMIT)))
    sections = section_sizes(driver)
    usb_sections = section_sizes(usb) if usb.exists() else {}
    for name, bytes_ in sections.items():
        peer = usb_sections.get(name)
        rows.append((f"Korrin.efi {name}, bytes", f"{bytes_:,}",
                     f"KorrinUsb.efi: {peer:,}" if peer is not None else "-",
                     ratio(bytes_, peer)))

    rows.extend(production_rows(options.work, options.image_dir, size))

    accesses = benchmarks["AccessesPerUnit"]
    rows.append(("Mailbox accesses per record", f"{accesses['mailbox_per_record']:.2f}",
                 f"minimum: {MAILBOX_ACCESSES_PER_RECORD}",
                 ratio(accesses["mailbox_per_record"], MAILBOX_ACCESSES_PER_RECORD)))
    rows.append(("Serial-port accesses per byte sent", f"{accesses['serial_per_byte']:.2f}",
                 f"minimum: {SERIAL_ACCESSES_PER_BYTE}",
                 ratio(accesses["serial_per_byte"], SERIAL_ACCESSES_PER_BYTE)))

    print("| Measure | Korrin | Peer or limit | Ratio |")
    print("|---|---:|---|---:|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
