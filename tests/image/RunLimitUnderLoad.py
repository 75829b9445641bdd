#!/usr/bin/env python3
"""The image's run limit counts guest blocks, not time: four boots of KorrinUsb.efi whose outcome
once hung on the machine's load (each ran into a wall-clock limit when a few ran at once), eight
runs at once, two of each, every one giving the hosted USB build's outputs: the exit status, the
serial text, the debug port's bytes and the summary (its image entry aside). Each run's blocks go
to the suite's coverage of the image."""
import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

CASES = [
    ("transactions of 5 ms", ["--usb-transaction-ns", "5000000"]),
    ("transactions of 1 ms", ["--usb-transaction-ns", "1000000"]),
    ("NAK, the PM timer starting near its wrap", ["--fault", "usb-nak", "--pm-timer-start",
                                                  "0xFFFC00"]),
    ("NAK, option 215 on a B2 part with a 926-byte Setup",
     ["--fault", "usb-nak", "--pnp", "215", "--stepping", "B2", "--setup-size", "926"]),
]
COPIES = 2


def start(tool, args, work, name, image=None, blocks=None):
    """A boot in the background; its outputs go to files named after it."""
    command = [tool, *args, "-o", str(work / f"{name}.out"), "--usb-out", str(work / f"{name}.usb"),
               "--summary-json", str(work / f"{name}.json")]
    if image:
        command += ["--image", str(image), "--image-blocks", str(blocks)]
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def outputs(work, name, run):
    _, err = run.communicate()
    summary = json.loads((work / f"{name}.json").read_text())
    image = summary.pop("image", None)
    return {"status": run.returncode, "serial text": (work / f"{name}.out").read_bytes(),
            "debug port's bytes": (work / f"{name}.usb").read_bytes(), "summary": summary,
            "image": image, "err": err.decode(errors="replace")}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True, help="korrin-sim-usb")
    parser.add_argument("--image", required=True, type=pathlib.Path, help="KorrinUsb.efi")
    parser.add_argument("--records", required=True, type=pathlib.Path)
    parser.add_argument("--record-name", required=True, help="this test's CTest name")
    options = parser.parse_args()
    blocks = options.records / options.image.name
    blocks.mkdir(parents=True, exist_ok=True)
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        hosted = {case: start(options.tool, args, work, f"hosted{case}")
                  for case, (_, args) in enumerate(CASES)}
        images = {(case, copy): start(options.tool, args, work, f"image{case}-{copy}",
                                      options.image,
                                      blocks / f"{options.record_name}-{case}-{copy}.blocks")
                  for copy in range(COPIES) for case, (_, args) in enumerate(CASES)}
        expected = {case: outputs(work, f"hosted{case}", run) for case, run in hosted.items()}
        for (case, copy), run in images.items():
            got = outputs(work, f"image{case}-{copy}", run)
            name = CASES[case][0]
            if got["image"] is None or got["image"]["stopped"] is not None:
                faults.append(f"{name}: the image did not return: {got['err'].strip()}")
                continue
            for what in ("status", "serial text", "debug port's bytes", "summary"):
                if got[what] != expected[case][what]:
                    faults.append(f"{name}, run {copy + 1}: the {what} differs from the hosted "
                                  f"build's")
            print(f"{name}, run {copy + 1}: as the hosted build, in "
                  f"{got['image']['guest_blocks']:,} guest blocks")
    (options.records / "tests").mkdir(parents=True, exist_ok=True)
    (options.records / "tests" / options.record_name.replace("/", "~")).write_text("")
    for fault in faults:
        print(f"FAIL {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
