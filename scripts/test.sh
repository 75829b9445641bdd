#!/usr/bin/env bash
# Builds everything and runs the whole suite: the host build with g++ (which also builds the UEFI
# image and boots it under OVMF in QEMU), the host build again with every platform setting but the
# configuration base moved off its default (the tests the settings reach; no image), the same
# under ASan and UBSan, a clang host build, a g++ build at -O3 (optimiser-only warnings show
# there), and a short fixed run of every fuzz harness. Warnings are errors in every preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

for preset in default other-settings sanitize clang release; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

echo "== fuzz"
scripts/fuzz.sh --ci

# The bench once, in its quick mode: proves it builds and runs; its figures are not checked.
echo "== bench (quick)"
scripts/bench.sh --quick
