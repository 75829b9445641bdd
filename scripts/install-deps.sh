#!/usr/bin/env bash
# Installs what the build needs from Debian's packages when it is missing.
#   install-deps.sh tool    the host build (korrin-sim; liblzma-dev for its firmware and qemu
#                           commands, libssl-dev for the SHA-256 that keys qemu's cache of built
#                           firmware; libunicorn-dev and libcapstone-dev for --image, which runs
#                           a built image under CPU emulation, its code decoded by Capstone: the
#                           build goes without them)
#   install-deps.sh test    also the image toolchain and the emulator the boot test needs, libFuzzer
#                           for the fuzz harnesses, and what the bench needs (the suite runs it once
#                           in its quick mode)
#   install-deps.sh bench   the image toolchain, valgrind, Google Benchmark and llvm-objdump
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev python3 libcli11-dev nlohmann-json3-dev zlib1g-dev
          libunicorn-dev libcapstone-dev liblzma-dev libssl-dev)
case "${1:-tool}" in
  # librsvg2-bin: the map tests render the SVG with rsvg-convert and read the PNG back.
  # ovmf-ia32, qemu-efi-aarch64: firmware of other architectures the firmware tests read and
  # refuse; uefitool-cli: UEFIExtract, the independent reading the firmware map is held to.
  test) packages+=(clang lld libclang-rt-14-dev qemu-system-x86 ovmf valgrind libbenchmark-dev llvm
                   librsvg2-bin ovmf-ia32 qemu-efi-aarch64 uefitool-cli) ;;
  bench) packages+=(clang lld valgrind libbenchmark-dev llvm) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >&2
apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
