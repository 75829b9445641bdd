#!/usr/bin/env python3
"""Boots Korrin.efi under OVMF in QEMU (q35, TCG) and holds the driver's serial text, scenario by
scenario, byte for byte against what korrin-sim prints for the same variables on its q35 board.

One boot runs every scenario in turn through the loader (EFI/BOOT/BOOTX64.EFI). The last one has
neither variable, so the driver stops at its breakpoint trap and the firmware's exception handler
hangs; the test then ends QEMU itself.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
# The 4M pair matters: with the 128 KiB store SetVariable reports success and keeps nothing.
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
QEMU = "qemu-system-x86_64"

FULL = 925
# name, Setup size, Setup PnpSetting, SetupRecovery size, SetupRecovery PnpSetting (size 0: absent)
SCENARIOS = [
    ("pnp4", FULL, 4, 0, 0),
    ("pnp5", FULL, 5, 0, 0),
    ("pnp3-by-stepping", FULL, 3, 0, 0),
    ("pnp0-disabled", FULL, 0, 0, 0),
    ("recovery-only", 0, 0, FULL, 4),
    ("setup-900-bytes", 900, 5, FULL, 4),
    ("both-missing", 0, 0, 0, 0),
]
TRAP_EXIT = 3
FAILED_STATUS_TEXT = b"\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
MARK = b"[korrin-loader] "


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check_tools():
    missing = []
    if shutil.which(QEMU) is None:
        missing.append(f"{QEMU} (Debian package qemu-system-x86)")
    for path in (OVMF_CODE, OVMF_VARS):
        if not os.path.isfile(path):
            missing.append(f"{path} (Debian package ovmf)")
    if missing:
        fail(
            "the boot test needs " + ", ".join(missing)
            + "; install them with: apt-get install qemu-system-x86 ovmf"
            + " (scripts/install-deps.sh test does it when run as root)"
        )


def sim_arguments(setup_size, setup_pnp, recovery_size, recovery_pnp):
    arguments = ["--board", "q35"]
    if setup_size:
        arguments += ["--setup-size", str(setup_size), "--pnp", str(setup_pnp)]
    else:
        arguments += ["--no-setup"]
    if recovery_size:
        arguments += ["--recovery-size", str(recovery_size), "--recovery-pnp", str(recovery_pnp)]
    else:
        arguments += ["--no-recovery"]
    return arguments


def expected_outputs(sim):
    expected = {}
    for index, (name, *variables) in enumerate(SCENARIOS):
        run = subprocess.run([sim] + sim_arguments(*variables), capture_output=True, timeout=60)
        last = index == len(SCENARIOS) - 1
        if run.returncode != (TRAP_EXIT if last else 0):
            fail(f"korrin-sim for {name} exited {run.returncode}: {run.stderr.decode(errors='replace')}")
        expected[name] = run.stdout
    return expected


def prepare_esp(work, driver, loader):
    esp = os.path.join(work, "esp")
    shutil.rmtree(esp, ignore_errors=True)
    os.makedirs(os.path.join(esp, "EFI", "BOOT"))
    shutil.copyfile(loader, os.path.join(esp, "EFI", "BOOT", "BOOTX64.EFI"))
    shutil.copyfile(driver, os.path.join(esp, "Korrin.efi"))
    with open(os.path.join(esp, "scenarios.txt"), "w") as listing:
        for name, *variables in SCENARIOS:
            listing.write(" ".join([name] + [str(v) for v in variables]) + "\n")
    variables = os.path.join(work, "OVMF_VARS_4M.fd")
    shutil.copyfile(OVMF_VARS, variables)
    return esp, variables


def qemu_command(esp, variables, serial, timeout):
    return [
        "timeout", str(timeout), QEMU,
        "-machine", "q35", "-accel", "tcg", "-m", "256",
        "-nodefaults", "-display", "none", "-no-reboot",
        "-serial", f"file:{serial}",
        "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={OVMF_CODE}",
        "-drive", f"if=pflash,format=raw,unit=1,file={variables}",
        "-drive", f"format=raw,file=fat:rw:{esp}",
        "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
    ]


def read(path):
    try:
        with open(path, "rb") as handle:
            return handle.read()
    except FileNotFoundError:
        return b""


def quiet_enough(serial_text, expected_last):
    """How long the line must stay quiet before the test ends QEMU: not before the last scenario
    has begun; briefly once its full expected text is there (the trap has been reached), longer
    when the text differs, so that the comparison shows all of it."""
    begin = MARK + b"begin " + SCENARIOS[-1][0].encode() + b"\r\n"
    start = serial_text.find(begin)
    if start < 0:
        return None
    return 1.0 if serial_text[start + len(begin):].startswith(expected_last) else 3.0


def boot(esp, variables, serial, expected_last, timeout):
    """Runs QEMU until it leaves by itself, or until the trap has shown and the line is quiet."""
    started = time.monotonic()
    process = subprocess.Popen(qemu_command(esp, variables, serial, timeout),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    loader_seen = None
    quiet_since, last_size = None, -1
    while process.poll() is None:
        time.sleep(0.1)
        text = read(serial)
        if loader_seen is None and MARK + b"start" in text:
            loader_seen = time.monotonic() - started
        if len(text) != last_size:
            last_size, quiet_since = len(text), time.monotonic()
        else:
            quiet = quiet_enough(text, expected_last)
            if quiet is not None and time.monotonic() - quiet_since > quiet:
                process.terminate()
                break
    output = process.communicate()[0].decode(errors="replace")
    return process.returncode, output, loader_seen, time.monotonic() - started


def segment(serial_text, name):
    begin = MARK + b"begin " + name.encode() + b"\r\n"
    start = serial_text.find(begin)
    if start < 0:
        return None, None
    start += len(begin)
    end_mark = MARK + b"end " + name.encode() + b" status="
    end = serial_text.find(end_mark, start)
    if end < 0:
        return serial_text[start:], None
    status = serial_text[end + len(end_mark):end + len(end_mark) + 16]
    return serial_text[start:end], status


def first_difference(actual, expected):
    offset = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                  min(len(actual), len(expected)))
    line_start = expected.rfind(b"\n", 0, offset) + 1
    return (f"first difference at byte {offset} (real {len(actual)} bytes, model {len(expected)}):\n"
            f"  real:  {actual[line_start:offset + 60]!r}\n"
            f"  model: {expected[line_start:offset + 60]!r}")


def check_probe(serial_text):
    """The q35 model's premises: nothing answers at the SoC's registers, reads are 0, writes vanish."""
    match = re.search(rb"\[korrin-loader\] probe ([^\r]*)\r\n", serial_text)
    if not match:
        return ["no probe line from the loader"]
    print(f"probe: {match.group(1).decode()}")
    values = dict(re.findall(rb"(\S+)=([0-9A-F]+)", match.group(1)))
    faults = []
    for key in (b"mem8:E00F8008", b"mem32:E00000D4", b"mem32-after-write:E00000D4"):
        if int(values.get(key, b"1"), 16) != 0:
            faults.append(f"real machine reads {key.decode()} as 0x{values.get(key, b'?').decode()},"
                          " the q35 model reads 0")
    if int(values.get(b"io32:0408", b"0"), 16) != 0xFFFFFFFF:
        faults.append("real machine reads the unassigned port 0x408 as "
                      f"0x{values.get(b'io32:0408', b'?').decode()}, the q35 model all-ones")
    return faults


# What the seam's instructions must give on the real CPU: the interrupt flag set at the
# application's level, cleared, set, cleared, and back to the saved state; q35's host bridge
# identity through 32- and 16-bit port reads; the system table's signature in one 64-bit read.
SEAM_EXPECTED = {
    b"if": b"10101",
    b"cf8:00.00.0:00": b"0000000029C08086",
    b"cf8-16:00.00.0:02": b"00000000000029C0",
    b"mem64:SystemTable": b"5453595320494249",
}


def check_seam(serial_text):
    match = re.search(rb"\[korrin-loader\] seam ([^\r]*)\r\n", serial_text)
    if not match:
        return ["no seam line from the loader"]
    print(f"seam: {match.group(1).decode()}")
    values = dict(re.findall(rb"(\S+)=([0-9A-F]+)", match.group(1)))
    return [f"seam {key.decode()}={values.get(key, b'?').decode()}, expected {want.decode()}"
            for key, want in SEAM_EXPECTED.items() if values.get(key) != want]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--loader", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--timeout", type=int, default=90, help="seconds for the whole boot")
    options = parser.parse_args()

    check_tools()
    os.makedirs(options.work, exist_ok=True)
    expected = expected_outputs(options.sim)
    esp, variables = prepare_esp(options.work, options.driver, options.loader)
    serial = os.path.join(options.work, "serial.txt")
    if os.path.exists(serial):
        os.remove(serial)

    code, output, loader_seen, total = boot(esp, variables, serial, expected[SCENARIOS[-1][0]],
                                            options.timeout)
    serial_text = read(serial)
    print(f"serial log: {serial}")
    print(f"boot: loader started after {loader_seen or 0:.1f} s, machine ended after {total:.1f} s")
    if output.strip():
        print(f"qemu: {output.strip()}")

    faults = check_probe(serial_text) + check_seam(serial_text)
    error = re.search(rb"\[korrin-loader\] error [^\r]*", serial_text)
    if error:
        faults.append(f"loader: {error.group(0).decode()}")
    for index, (name, *_) in enumerate(SCENARIOS):
        last = index == len(SCENARIOS) - 1
        actual, status = segment(serial_text, name)
        if actual is None:
            faults.append(f"{name}: never started (qemu exit {code})")
            continue
        want = expected[name]
        if last:
            if status is not None:
                faults.append(f"{name}: the driver returned (status {status.decode()}) "
                              "instead of stopping at the breakpoint trap")
            if FAILED_STATUS_TEXT not in actual:
                faults.append(f"{name}: no failed-status assertion text on COM1")
            if not actual.startswith(want):
                faults.append(f"{name}: {first_difference(actual[:len(want)], want)}")
            else:
                after = actual[len(want):].split(b"\r\n")[0].decode(errors="replace")
                print(f"ok {name}: {len(want)} bytes, then the firmware: {after}")
            continue
        if status != b"0" * 16:
            faults.append(f"{name}: image status {status!r}")
        if actual != want:
            faults.append(f"{name}: {first_difference(actual, want)}")
        else:
            print(f"ok {name}: {len(want)} bytes")
    for fault in faults:
        print(f"FAIL {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
