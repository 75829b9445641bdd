#!/usr/bin/env python3
"""Boots QEMU's q35 under OVMF with Korrin.ffs in the firmware's DXE volume, through `korrin-sim
qemu`: each scenario of the loader's boot test as its own boot, all at once, and one scenario
under secure boot. The DXE dispatcher must run the driver, its serial text must equal byte for
byte what korrin-sim prints for the same variables on its q35 board, the exit status must say
how the boot ended (the boot manager, or the breakpoint trap when neither variable is there), and
`korrin-sim check` must read each boot's whole serial log as it reads the model's output.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from BootTest import SCENARIOS, TRAP_EXIT, sim_arguments  # noqa: E402

SECURE_SCENARIO = "pnp3-by-stepping"
SECURE_LINGER = 4  # seconds of the boot manager's text after the driver's, under secure boot
BOOT_TIMEOUT = 90  # seconds, each boot (the machine's own time-out is below it)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check_tools():
    missing = [path for path in ("/usr/share/OVMF/OVMF_CODE_4M.fd",
                                 "/usr/share/OVMF/OVMF_CODE_4M.secboot.fd",
                                 "/usr/share/OVMF/OVMF_VARS_4M.ms.fd")
               if not os.path.isfile(path)]
    if shutil.which("qemu-system-x86_64") is None:
        missing.append("qemu-system-x86_64")
    if missing:
        fail("the boots need " + ", ".join(missing) +
             "; install them with: apt-get install qemu-system-x86 ovmf")


def boot(options, name, variables, secure):
    tag = name + ("-secure-boot" if secure else "")
    log = os.path.join(options.work, tag + ".log")
    # The built firmware is kept in the run's own cache: the boots after the first build none.
    command = [options.sim, "qemu", "--ffs", options.ffs, "--serial-log", log,
               "--timeout", str(BOOT_TIMEOUT - 15), "--cache", os.path.join(options.work, "cache")]
    command += sim_arguments(*variables)[2:]  # the variables' flags, without --board q35
    if secure:
        # Long enough for the boot manager to try its first option, which secure boot refuses.
        command += ["--secure-boot", "--linger", str(SECURE_LINGER)]
    started = time.monotonic()
    run = subprocess.run(command, capture_output=True, timeout=BOOT_TIMEOUT)
    return tag, name, run, log, time.monotonic() - started


SECURITY_REFUSAL = b"Security Violation"


def secure_refusal_missing(tag, log):
    if not tag.endswith("-secure-boot"):
        return False
    with open(log, "rb") as handle:
        return SECURITY_REFUSAL not in handle.read()


def check_line(sim, path):
    run = subprocess.run([sim, "check", path], capture_output=True, timeout=60)
    lines = run.stdout.decode(errors="replace").strip().splitlines()
    summary = lines[-1].split(": ", 1)[-1] if lines else ""
    return run.returncode, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--ffs", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    check_tools()
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)

    expected = {}
    for index, (name, *variables) in enumerate(SCENARIOS):
        run = subprocess.run([options.sim] + sim_arguments(*variables), capture_output=True,
                             timeout=60)
        want = TRAP_EXIT if index == len(SCENARIOS) - 1 else 0
        if run.returncode != want:
            fail(f"korrin-sim for {name} exited {run.returncode}")
        expected[name] = run.stdout
        with open(os.path.join(options.work, name + ".model.txt"), "wb") as model:
            model.write(run.stdout)

    jobs = [(name, variables, False) for name, *variables in SCENARIOS]
    jobs += [(name, variables, True) for name, *variables in SCENARIOS if name == SECURE_SCENARIO]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
        results = list(pool.map(lambda job: boot(options, *job), jobs))
    print(f"{len(jobs)} boots in {time.monotonic() - started:.1f} s")

    faults = []
    for tag, name, run, log, seconds in results:
        summary = run.stderr.decode(errors="replace").strip()
        last = name == SCENARIOS[-1][0]
        want_exit = TRAP_EXIT if last else 0
        if run.returncode != want_exit:
            faults.append(f"{tag}: exit {run.returncode}, expected {want_exit}: {summary}")
            continue
        if "dispatched:" not in summary or ("breakpoint trap" in summary) != last:
            faults.append(f"{tag}: the summary does not tell the dispatch and its end: {summary}")
        if run.stdout != expected[name]:
            faults.append(f"{tag}: the driver's text ({len(run.stdout)} bytes) differs from "
                          f"korrin-sim --board q35's ({len(expected[name])} bytes)")
            continue
        if secure_refusal_missing(tag, log):
            faults.append(f"{tag}: the boot manager's first option was not refused ({SECURITY_REFUSAL!r}"
                          " missing from the log): secure boot was not in force")
            continue
        real = check_line(options.sim, log)
        model = check_line(options.sim, os.path.join(options.work, name + ".model.txt"))
        if real != model:
            faults.append(f"{tag}: check on the serial log says {real}, on the model's {model}")
            continue
        print(f"ok {tag}: {len(run.stdout)} bytes in {seconds:.1f} s; "
              f"{summary.splitlines()[-1].split(': ', 1)[-1]}; check: {real[1]}")
    for fault in faults:
        print(f"FAIL {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
