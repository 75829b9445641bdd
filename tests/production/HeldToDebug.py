#!/usr/bin/env python3
"""Holds a candidate build to the debug build through the tools, case by case: each case's board
(the flags korrin-debug-outcomes --args lists) booted by the debug tool and by the candidate
command must leave the same registers (--dump); the candidate must print nothing, program the same
records, and report the model time its summary's JSON gives. The candidate is any korrin-sim
command line: the production tool, or a tool running a built image."""
import argparse
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile


def boot(command, args, work, tag):
    dump = work / f"{tag}.dump"
    summary = work / f"{tag}.json"
    run = subprocess.run(command + args + ["--dump", str(dump), "--summary-json", str(summary)],
                         capture_output=True)
    return run, dump.read_bytes() if dump.exists() else None, \
        json.loads(summary.read_text()) if summary.exists() else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", required=True, help="korrin-debug-outcomes")
    parser.add_argument("--debug", required=True, help="the debug build's korrin-sim")
    parser.add_argument("--candidate", required=True, help="a korrin-sim command line")
    parser.add_argument("--every", type=int, default=1, help="take every Nth case")
    options = parser.parse_args()
    listing = subprocess.run([options.cases, "--args"], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    candidate = shlex.split(options.candidate)
    faults = []
    cases = listing[::options.every]
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for line in cases:
            name, *args = line.split()
            debug, debug_dump, debug_summary = boot([options.debug], args, work, "debug")
            run, dump, summary = boot(candidate, args, work, "candidate")
            if run.returncode != debug.returncode:
                faults.append(f"{name}: exit {run.returncode}, the debug build's {debug.returncode}")
            elif dump != debug_dump:
                faults.append(f"{name}: the registers differ from the debug build's")
            elif run.stdout:
                faults.append(f"{name}: printed {len(run.stdout)} bytes")
            elif summary["records_programmed"] != debug_summary["records_programmed"]:
                faults.append(f"{name}: {summary['records_programmed']} records programmed, the "
                              f"debug build {debug_summary['records_programmed']}")
            elif f"model time {summary['model_time_ms']:.3f} ms" not in run.stderr.decode():
                faults.append(f"{name}: the summary's text does not report its model time")
    for fault in faults[:8]:
        print(fault)
    if faults:
        sys.exit(f"{len(faults)} of {len(cases)} cases differ")
    print(f"{len(cases)} cases: the candidate leaves the debug build's registers, prints nothing")


if __name__ == "__main__":
    main()
