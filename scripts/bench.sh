#!/usr/bin/env bash
# Builds what the bench needs (the default preset: model, tool, images, bench programs) and prints
# one table of figures, all measured in this one run: the formatter beside glibc snprintf in
# callgrind instructions (for information), the model's own boots per second and instructions
# per boot, whole boots per second in-process and through the CLI, the images by section,
# accesses per record and per serial byte.
#   scripts/bench.sh            the figures (about a minute)
#   scripts/bench.sh --quick    the same table from the shortest runs: proves the bench works
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=8
min_time=1
turns=5
model_boots=4
case "${1:-}" in
  "") ;;
  --quick) rounds=1 min_time=0.01 turns=1 model_boots=1 ;;
  *) echo "usage: scripts/bench.sh [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh bench
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
build=build/default
for program in "$build/bench/korrin-bench-format" "$build/bench/korrin-bench-boot" \
  "$build/bench/korrin-bench-model"; do
  [ -x "$program" ] || { echo "bench: $program was not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One callgrind run, one counter dump per formatter pass.
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  "$OLDPWD/$build/bench/korrin-bench-format" "$rounds") >"$work/format.txt" 2>"$work/valgrind.txt" \
  || { cat "$work/valgrind.txt" >&2; exit 1; }

"$build/bench/korrin-bench-boot" --benchmark_min_time="$min_time" \
  --benchmark_out="$work/boot.json" --benchmark_out_format=json >/dev/null 2>"$work/boot.txt" \
  || { cat "$work/boot.txt" >&2; exit 1; }

# The model's rate: the fastest of a few turns, since the machine's load only ever slows one.
for turn in $(seq "$turns"); do
  "$build/bench/korrin-bench-model" --benchmark_min_time="$min_time" \
    --benchmark_out="$work/model-$turn.json" --benchmark_out_format=json >/dev/null \
    2>"$work/model.txt" || { cat "$work/model.txt" >&2; exit 1; }
done
# Its instructions: callgrind counting only the boots, on ideal devices and on timed ones.
for kind in ideal timed; do
  flags=()
  [ "$kind" = timed ] && flags=(--timed)
  valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$work/model-$kind.callgrind" \
    "$build/bench/korrin-bench-model" --boots "$model_boots" "${flags[@]}" >/dev/null \
    2>"$work/model.valgrind" || { cat "$work/model.valgrind" >&2; exit 1; }
done

# The production build's default boot beside the debug build's, as each tool's summary reports it.
for tool in korrin-sim korrin-sim-production; do
  "$build/$tool" --summary-json "$work/summary-$tool.json" >/dev/null 2>&1 \
    || { echo "bench: $tool did not boot" >&2; exit 1; }
done

python3 bench/PrintTable.py --work "$work" --image-dir "$build/image" --model-boots "$model_boots"
