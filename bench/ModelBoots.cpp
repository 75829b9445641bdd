// Whole boots of the default board through the model's own entry, sim::Boot, trace off: the
// model's rate without the tool's parsing and summary, on ideal devices and on timed ones (the
// UART's line and the debug port's bus taking their time, as korrin-sim's default boot).
//   korrin-bench-model [Google Benchmark flags]   boots per second, ideal and timed
//   korrin-bench-model --boots N [--timed]        N boots with callgrind collecting only them
#include "model/board/Boot.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>

namespace {

// Ideal devices take no line or bus time: the rate is the driver's and the model's work. Timed
// ones add the polls a real line's pace asks for.
sim::BoardConfig DefaultBoard(bool ideal) {
  sim::BoardConfig config;
  config.idealDevices = ideal;
  return config;
}

void Boots(benchmark::State& state, bool ideal) {
  const sim::BoardConfig config = DefaultBoard(ideal);
  for (auto _ : state) {
    const sim::BootResult result = sim::Boot(config);
    benchmark::DoNotOptimize(result.uart.size());
  }
  state.SetItemsProcessed(state.iterations());
}

void ModelBoot(benchmark::State& state) {
  Boots(state, true);
}

void ModelTimedBoot(benchmark::State& state) {
  Boots(state, false);
}

BENCHMARK(ModelBoot)->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelTimedBoot)->Unit(benchmark::kMicrosecond);

// The first boot is left out: it pays for first-touch page faults and lazy symbol binding.
int CountedBoots(int boots, bool ideal) {
  const sim::BoardConfig config = DefaultBoard(ideal);
  size_t bytes = sim::Boot(config).uart.size();
  CALLGRIND_TOGGLE_COLLECT;
  for (int boot = 0; boot < boots; ++boot) {
    bytes += sim::Boot(config).uart.size();
  }
  CALLGRIND_TOGGLE_COLLECT;
  return bytes > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], "--timed") == 0)) &&
      std::strcmp(argv[1], "--boots") == 0) {
    return CountedBoots(std::atoi(argv[2]), argc == 3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
