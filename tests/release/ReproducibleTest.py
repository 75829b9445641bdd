#!/usr/bin/env python3
"""The release is reproducible: the images built a second time, from a copy of the sources in
another folder into another build folder, bundle into the same bundle as the suite's own build,
byte for byte, every file and the tarball. Only the images are built again (the tool that makes
the files and reads the settings is the suite's); each bundle lists what it holds, its sums verify,
and its name, VERSION and the files' VERSION sections say the version --version says."""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys

# What the image build reads: the top CMakeLists.txt, cmake/, the driver's sources and the boot
# test's loader, which the image build makes too.
IMAGE_SOURCES = ["CMakeLists.txt", "cmake", "src", "tests/qemu"]
BUNDLED = sorted(f"{image}.{part}" for image in ("Korrin", "KorrinUsb", "KorrinProduction")
                 for part in ("efi", "ffs", "map", "settings.txt")) + \
    ["SHA256SUMS", "VERSION", "integrating.md"]


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise SystemExit(f"FAIL: {' '.join(command)} exited {done.returncode}:\n"
                         f"{done.stdout}{done.stderr}")
    return done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--images", required=True, help="the suite's image build")
    parser.add_argument("--sim", required=True)
    parser.add_argument("--work", required=True)
    # After these, the -D settings the suite's images were configured with.
    options, cmake_args = parser.parse_known_args()
    if any(not arg.startswith("-D") for arg in cmake_args):
        parser.error("only -DNAME=VALUE settings follow the options")
    shutil.rmtree(options.work, ignore_errors=True)
    copy = os.path.join(options.work, "elsewhere", "source")
    for part in IMAGE_SOURCES:
        source = os.path.join(options.source, part)
        target = os.path.join(copy, part)
        if os.path.isdir(source):
            shutil.copytree(source, target, ignore=shutil.ignore_patterns("__pycache__"))
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)
    build = os.path.join(options.work, "elsewhere", "image-build")
    run(["cmake", "-S", copy, "-B", build, "-G", "Ninja",
         "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copy, "cmake", "X64Uefi.toolchain.cmake"),
         "-DKORRIN_IMAGE=ON", "-DCMAKE_BUILD_TYPE=Release"] + cmake_args)
    run(["cmake", "--build", build])

    release = os.path.join(options.source, "scripts", "release.sh")
    version = run([options.sim, "--version"]).split()[1]
    bundles = []
    for images, out in ((options.images, "first"), (build, "second")):
        out = os.path.join(options.work, out)
        listing = run([release, "--tool", options.sim, "--images", images, "--out", out])
        bundle = os.path.join(out, "korrin-" + version)
        failures = []
        if sorted(os.listdir(bundle)) != sorted(BUNDLED):
            failures.append(f"{bundle} holds {sorted(os.listdir(bundle))}")
        for name in BUNDLED:
            if f"\t{name}\n" not in listing:
                failures.append(f"the listing names no {name}:\n{listing}")
        if "sums verified" not in listing:
            failures.append("the sums were not verified:\n" + listing)
        with open(os.path.join(bundle, "VERSION")) as f:
            if f.read().strip() != version:
                failures.append("VERSION is not " + version)
        for ffs in ("Korrin.ffs", "KorrinUsb.ffs", "KorrinProduction.ffs"):
            with open(os.path.join(bundle, ffs), "rb") as f:
                data = f.read()
            if ("\0".join(version) + "\0\0\0").encode() not in data:
                failures.append(f"{ffs}: no VERSION section saying {version}")
        if failures:
            raise SystemExit("FAIL: " + "\nFAIL: ".join(failures))
        bundles.append((bundle, out))

    (first, firstOut), (second, secondOut) = bundles
    differ = [name for name in BUNDLED
              if not filecmp.cmp(os.path.join(first, name), os.path.join(second, name),
                                 shallow=False)]
    tarball = "korrin-" + version + ".tar.gz"
    if not filecmp.cmp(os.path.join(firstOut, tarball), os.path.join(secondOut, tarball),
                       shallow=False):
        differ.append(tarball)
    for name in differ:
        print(f"FAIL: {name} differs between the two builds", file=sys.stderr)
    print(f"{len(BUNDLED) + 1 - len(differ)} passed, {len(differ)} failed")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
