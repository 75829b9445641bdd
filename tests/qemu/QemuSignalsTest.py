#!/usr/bin/env python3
"""`korrin-sim qemu` interrupted: SIGINT, SIGTERM and SIGHUP each end QEMU and remove the scratch
folder before the tool goes by the signal; SIGKILL, which nothing can catch, still takes QEMU with
it. QEMU here is a stand-in that records its pid and waits, so each case costs no boot; the
firmware it is given is built once into the run's cache."""

import argparse
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import uuid

WAIT = 120  # seconds for a step that takes well under one


def fake_file(path):
    """A driver's file that is never run: type DRIVER, one RAW section, no data checksum (0xAA),
    its header checksum set, its state complete under erase polarity 1."""
    section = struct.pack("<I", 4 + 12)[:3] + bytes([0x19]) + b"never booted"
    size = 24 + len(section)
    header = bytearray(uuid.UUID("6B3F0E52-91C4-4D7A-B5E8-2C9A41D7F306").bytes_le)
    header += bytes([0, 0, 0x07, 0x00]) + struct.pack("<I", size)[:3] + bytes([0])
    header[16] = (0x100 - sum(header)) & 0xFF
    header[17] = 0xAA
    header[23] = 0xF8
    with open(path, "wb") as out:
        out.write(bytes(header) + section)


def alive(pid):
    """Whether the process runs (a zombie is gone for every purpose but its entry)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_for(condition, what):
    deadline = time.monotonic() + WAIT
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def run_case(options, work, ffs, signum):
    name = signal.Signals(signum).name
    scratch_parent = os.path.join(work, "tmp-" + name)
    os.makedirs(scratch_parent)
    pid_file = os.path.join(work, name + ".pid")
    qemu = os.path.join(work, "qemu-" + name)
    with open(qemu, "w") as script:
        script.write(f"#!/bin/sh\necho $$ > {pid_file}.part && mv {pid_file}.part {pid_file}\n"
                     "exec sleep 600\n")
    os.chmod(qemu, 0o755)
    env = dict(os.environ, TMPDIR=scratch_parent)
    tool = subprocess.Popen([options.sim, "qemu", "--ffs", ffs, "--qemu", qemu, "--cache",
                             os.path.join(work, "cache"), "--timeout", "600"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    failures = []
    try:
        wait_for(lambda: os.path.exists(pid_file), f"{name}: the stand-in QEMU to start")
        with open(pid_file) as f:
            qemu_pid = int(f.read())
        if not os.listdir(scratch_parent):
            failures.append(f"{name}: no scratch folder while QEMU runs")
        tool.send_signal(signum)
        _, err = tool.communicate(timeout=WAIT)
        err = err.decode(errors="replace")
        if tool.returncode != -signum:
            failures.append(f"{name}: the tool ended with {tool.returncode}, not by the signal: "
                            f"{err}")
        wait_for(lambda: not alive(qemu_pid), f"{name}: QEMU (pid {qemu_pid}) to end")
        if signum == signal.SIGKILL:
            return failures  # nothing to say, nothing cleaned: QEMU gone is all it can do
        if os.listdir(scratch_parent):
            failures.append(f"{name}: left behind in TMPDIR: {os.listdir(scratch_parent)}")
        if f"interrupted by {name}: QEMU ended, the scratch folder removed" not in err:
            failures.append(f"{name}: no word of the interruption: {err}")
    finally:
        if tool.poll() is None:
            tool.kill()
            tool.wait()
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    if not os.path.exists("/usr/share/OVMF/OVMF_CODE_4M.fd"):
        print("OVMF missing: apt-get install ovmf", file=sys.stderr)
        return 1
    os.makedirs(options.work, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=options.work) as work:
        ffs = os.path.join(work, "fake.ffs")
        fake_file(ffs)
        failures = []
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            failures += run_case(options, work, ffs, signum)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    print(f"{4 - len(set(f.split(':')[0] for f in failures))} passed, "
          f"{len(set(f.split(':')[0] for f in failures))} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
