#!/usr/bin/env python3
"""Boots QEMU's q35 under OVMF with KorrinProduction.ffs in the DXE volume, and with Korrin.ffs,
through `korrin-sim qemu`, on the default board's variables and with neither variable, all four
at once. The production image prints nothing, so what shows it ran is QEMU's own log: every
access to the configuration window (nothing answers there on q35, so QEMU logs each one's
direction, address and size) and the UART register writes until the firmware's serial driver
starts, with their values.
The production image must be dispatched and end where the boot manager starts, carry no byte
on the serial line before the firmware's, and make exactly the debug image's accesses, in
order, less the bytes the debug image transmits; and those must be the accesses the production
tool's q35 board traces for the same variables (the window's by direction, address and size,
the UART's writes with their values), which gives the window writes their values.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from BootTest import TRAP_EXIT, sim_arguments  # noqa: E402

FULL = 925
# (name, variables, the debug image's exit status, the configuration-window addresses both
# images touch). The production image's exit is 0 on both: with its assertions off a failed read
# returns and the boot goes on with the cleared buffer, option byte 0, so past the ACPI decode it
# touches nothing, where the debug image stops at the breakpoint trap.
MAILBOX = {"0xE00000D0", "0xE00000D4", "0xE00000D8"}
ACPI_BASE = "0xE00F8040"
LPC_REVISION = "0xE00F8008"
SCENARIOS = [
    ("default-board", (FULL, 3, FULL, 3), 0, MAILBOX | {ACPI_BASE, LPC_REVISION}),
    ("both-missing", (0, 0, 0, 0), TRAP_EXIT, {ACPI_BASE}),
]
BOOT_TIMEOUT = 60  # seconds, each boot (the machine's own time-out is below it)
UART_WRITE = re.compile(r"serial_write write addr 0x([0-9a-f]+) val 0x([0-9a-f]+)")
WINDOW = re.compile(r"Invalid (read|write) at addr 0x([0-9A-F]+), size (\d+)")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check_tools():
    missing = [path for path in ("/usr/share/OVMF/OVMF_CODE_4M.fd",
                                 "/usr/share/OVMF/OVMF_VARS_4M.fd") if not os.path.isfile(path)]
    if shutil.which("qemu-system-x86_64") is None:
        missing.append("qemu-system-x86_64")
    if missing:
        fail("the boots need " + ", ".join(missing) +
             "; install them with: apt-get install qemu-system-x86 ovmf")


def boot(options, image, ffs, name, variables):
    tag = f"{image}-{name}"
    accesses = os.path.join(options.work, tag + ".accesses")
    # The built firmware is kept in the run's own cache: the boots after the first build none.
    command = [options.sim, "qemu", "--ffs", ffs, "--timeout", str(BOOT_TIMEOUT - 15),
               "--access-log", accesses, "--serial-log", os.path.join(options.work, tag + ".log"),
               "--cache", os.path.join(options.work, "cache")]
    command += sim_arguments(*variables)[2:]  # the variables' flags, without --board q35
    started = time.monotonic()
    run = subprocess.run(command, capture_output=True, timeout=BOOT_TIMEOUT)
    with open(accesses, encoding="ascii", errors="replace") if os.path.exists(accesses) else \
            open(os.devnull) as handle:
        lines = handle.read().splitlines()
    return (image, name), run, lines, time.monotonic() - started


def transmitted(lines):
    """The indices of the UART writes that send a byte: offset 0 with the divisor latch off."""
    latch = False
    sent = set()
    for index, line in enumerate(lines):
        match = UART_WRITE.search(line)
        if not match:
            continue
        offset, value = int(match[1], 16), int(match[2], 16)
        if offset == 3:
            latch = bool(value & 0x80)
        elif offset == 0 and not latch:
            sent.add(index)
    return sent


def first_difference(want, got, names=("debug", "production")):
    for index, (a, b) in enumerate(zip(want, got)):
        if a != b:
            return f"access {index}: {names[0]} {a!r}, {names[1]} {b!r}"
    return f"{names[0]} {len(want)} accesses, {names[1]} {len(got)}"


COM1 = 0x3F8  # QEMU's q35 serial port


def logged(lines):
    """QEMU's lines as (kind, address or offset, size or value)."""
    accesses = []
    for line in lines:
        if match := WINDOW.search(line):
            accesses.append((match[1][0], int(match[2], 16), int(match[3])))
        elif match := UART_WRITE.search(line):
            accesses.append(("uart", int(match[1], 16), int(match[2], 16)))
    return accesses


def traced(sim, variables, work, name, touched):
    """The production tool's q35 trace the same way: its accesses to the addresses the boot
    touched, and its writes to COM1's registers."""
    trace = os.path.join(work, f"model-{name}.trace")
    subprocess.run([sim] + sim_arguments(*variables) + ["--trace", trace], capture_output=True,
                   timeout=60)
    accesses = []
    with open(trace, encoding="ascii") as handle:
        for line in handle:
            space, kind, address, value = line.split("#")[0].split()
            address = int(address, 16)
            if space == "mem" and f"0x{address:08X}" in touched:
                accesses.append((kind[0], address, int(kind[1:]) // 8))
            elif space == "io" and kind[0] == "w" and COM1 <= address < COM1 + 8:
                accesses.append(("uart", address - COM1, int(value, 16)))
    return accesses


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--debug-ffs", required=True)
    parser.add_argument("--production-ffs", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--production-sim", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    check_tools()
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)

    jobs = [(image, ffs, name, variables) for name, variables, _, _ in SCENARIOS
            for image, ffs in (("debug", options.debug_ffs), ("production", options.production_ffs))]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
        results = {key: (run, lines, seconds)
                   for key, run, lines, seconds in pool.map(lambda job: boot(options, *job), jobs)}
    print(f"{len(jobs)} boots in {time.monotonic() - started:.1f} s")

    faults = []
    for name, variables, debug_exit, touched in SCENARIOS:
        debug_run, debug_lines, _ = results[("debug", name)]
        run, lines, seconds = results[("production", name)]
        summary = run.stderr.decode(errors="replace").strip()
        last = summary.splitlines()[-1] if summary else ""
        if debug_run.returncode != debug_exit:
            faults.append(f"debug-{name}: exit {debug_run.returncode}, expected {debug_exit}: "
                          f"{debug_run.stderr.decode(errors='replace').strip()}")
            continue
        if run.returncode != 0 or "dispatched: the driver printed nothing" not in last \
                or "the boot manager started" not in last:
            faults.append(f"production-{name}: exit {run.returncode}, expected 0 with the driver "
                          f"dispatched, printing nothing, then the boot manager: {summary}")
            continue
        if run.stdout:
            faults.append(f"production-{name}: {len(run.stdout)} bytes on the serial line before "
                          "the firmware's")
            continue
        addresses = ["0x" + m[2] for m in map(WINDOW.search, lines) if m]
        if addresses[:1] != [ACPI_BASE] or set(addresses) != touched:
            faults.append(f"production-{name}: the configuration-window accesses touch "
                          f"{sorted(set(addresses))}, starting {addresses[:1]}; expected "
                          f"{sorted(touched)}, starting {ACPI_BASE}")
            continue
        if transmitted(lines):
            faults.append(f"production-{name}: {len(transmitted(lines))} bytes written to the "
                          "UART's transmit register")
            continue
        sent = transmitted(debug_lines)
        want = [line for index, line in enumerate(debug_lines) if index not in sent]
        if lines != want:
            faults.append(f"production-{name}: the accesses differ from the debug image's less "
                          f"its {len(sent)} bytes sent: {first_difference(want, lines)}")
            continue
        model = traced(options.production_sim, variables, options.work, name, touched)
        if logged(lines) != model:
            faults.append(f"production-{name}: QEMU's accesses differ from korrin-sim-production "
                          f"--board q35's: {first_difference(model, logged(lines), ('model', 'QEMU'))}")
            continue
        uart = sum(1 for line in lines if UART_WRITE.search(line))
        print(f"ok {name}: production in {seconds:.1f} s, nothing printed, {len(addresses)} "
              f"accesses to the configuration window and {uart} UART register writes, the debug "
              f"image's less its {len(sent)} bytes sent and the model's; {last.split(': ', 1)[-1]}")
    for fault in faults:
        print(f"FAIL {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
