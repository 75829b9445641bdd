// Whole boots of the default board through the model's own entry, sim::Boot, trace off: the
// model's rate without the tool's parsing and summary.
//   korrin-bench-model [Google Benchmark flags]   boots per second
//   korrin-bench-model --boots N                  N boots with callgrind collecting only them
#include "model/board/Boot.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>

namespace {

// Devices without line or bus time: the rate is the driver's and the model's work.
sim::BoardConfig DefaultBoard() {
  sim::BoardConfig config;
  config.idealDevices = true;
  return config;
}

void ModelBoot(benchmark::State& state) {
  const sim::BoardConfig config = DefaultBoard();
  for (auto _ : state) {
    const sim::BootResult result = sim::Boot(config);
    benchmark::DoNotOptimize(result.uart.size());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ModelBoot)->Unit(benchmark::kMicrosecond);

// The first boot is left out: it pays for first-touch page faults and lazy symbol binding.
int CountedBoots(int boots) {
  const sim::BoardConfig config = DefaultBoard();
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
  if (argc == 3 && std::strcmp(argv[1], "--boots") == 0) {
    return CountedBoots(std::atoi(argv[2]));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
