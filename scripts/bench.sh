#!/usr/bin/env bash
# Builds what the bench needs (the default preset: model, tool, images, bench programs) and prints
# one table of figures beside their peers, all measured in this one run: the formatter against
# glibc snprintf in callgrind instructions, whole boots per second in-process and through the
# CLI, the model's own boots beside the model as it was before its fast paths (built here from
# the project's history when the clone has it), the images by section, accesses per record and
# per serial byte.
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

# The model before its fast paths: the same benchmark source built against that tree, with the
# flags its own default preset used.
before_commit=8942b63
before_program=""
if git cat-file -e "$before_commit^{commit}" 2>/dev/null; then
  before="$work/before"
  mkdir -p "$before"
  git archive "$before_commit" | tar -x -C "$before"
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  cmake -S "$before" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
  cmake --build "$before/build" --target korrin_sim_model korrin_driver >/dev/null
  mapfile -t before_objects < <(find "$before/build/CMakeFiles/korrin_driver.dir" -name '*.o')
  "$compiler" -std=c++20 -O2 -g -DNDEBUG -I"$before/sim" -I"$before/src/Include" -I"$before/src" \
    bench/ModelBoots.cpp "${before_objects[@]}" "$before/build/libkorrin_sim_model.a" \
    -lbenchmark -lpthread -o "$work/korrin-bench-model-before"
  before_program="$work/korrin-bench-model-before"
else
  echo "bench: commit $before_commit is not in this clone; the earlier model is not measured" >&2
fi

# Rates: the two models take turns, so a change in the machine's load falls on both, and each
# keeps its fastest turn.
for turn in $(seq "$turns"); do
  for model in now before; do
    program="$build/bench/korrin-bench-model"
    [ "$model" = now ] || program="$before_program"
    [ -n "$program" ] || continue
    "$program" --benchmark_min_time="$min_time" --benchmark_out="$work/model-$model-$turn.json" \
      --benchmark_out_format=json >/dev/null 2>"$work/model.txt" \
      || { cat "$work/model.txt" >&2; exit 1; }
  done
done
# Instructions: callgrind counting only the boots.
count_boots() { # PROGRAM NAME
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/model-$2.callgrind" \
    "$1" --boots "$model_boots" >/dev/null 2>"$work/model-$2.valgrind" \
    || { cat "$work/model-$2.valgrind" >&2; exit 1; }
}
count_boots "$build/bench/korrin-bench-model" now
if [ -n "$before_program" ]; then
  count_boots "$before_program" before
fi

python3 bench/PrintTable.py --work "$work" --image-dir "$build/image" --model-boots "$model_boots"
