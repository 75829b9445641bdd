// Whole boots of the default board per second: in-process through the tool's own function, and
// through the korrin-sim executable as users run it, so the ratio shows what process start-up
// costs. Both in one run; the figures are ratios and rates, never pass/fail timings. The
// in-process benchmark also reports the accesses a boot makes per record and per serial byte.
#include "model/board/Boot.h"
#include "tool/cli/Cli.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr uint64_t SerialFirstPort = 0x3F8;
constexpr uint64_t SerialLastPort = 0x3FF;

// The boot both benchmarks run: the default board, trace off, on ideal devices, so the rate is
// the driver's and the model's work, not the serial line's polls.
std::vector<std::string> BootArguments() {
  return {"korrin-sim", "--ideal-devices"};
}

void BootInProcess(benchmark::State& state) {
  std::vector<std::string> arguments = BootArguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (RunKorrinSim(static_cast<int>(argv.size() - 1), argv.data(), out, err) != 0) {
      state.SkipWithError("the boot failed");
      break;
    }
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetItemsProcessed(state.iterations());
}

// The tool as users run it, on `arguments` (its own path in front).
void RunThroughCli(benchmark::State& state, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KORRIN_SIM_PATH);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("korrin-sim did not boot");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetItemsProcessed(state.iterations());
}

void BootThroughCli(benchmark::State& state) {
  const std::vector<std::string> arguments = BootArguments();
  RunThroughCli(state, {arguments.begin() + 1, arguments.end()});
}

// The default board as it is, devices taking their own time: the timed boot users run, hosted and
// of the built image.
void TimedBootThroughCli(benchmark::State& state) {
  RunThroughCli(state, {});
}

void ImageTimedBootThroughCli(benchmark::State& state) {
#ifdef KORRIN_IMAGE_DRIVER
  RunThroughCli(state, {"--image", KORRIN_IMAGE_DRIVER});
#else
  state.SkipWithError("built without the emulator or the image");
  for (auto _ : state) {
  }
#endif
}

// One traced boot of the default board: what the driver asks of the hardware for its work. On
// ideal devices, every line-status poll finds the holding register empty: the polls a real line
// adds are its pace, not the driver's asking.
void AccessesPerUnit(benchmark::State& state) {
  sim::BoardConfig config;
  config.trace = true;
  config.idealDevices = true;
  sim::BootResult result;
  for (auto _ : state) {
    result = sim::Boot(config);
  }
  uint64_t serialAccesses = 0;
  for (const sim::Access& access : result.trace) {
    if (access.kind != sim::Access::Kind::Cpu && access.space == sim::Space::Io &&
        access.address >= SerialFirstPort && access.address <= SerialLastPort) {
      serialAccesses++;
    }
  }
  const double records = static_cast<double>(result.writeCommands);
  const double bytes = static_cast<double>(result.uart.size());
  state.counters["records"] = records;
  state.counters["mailbox_per_record"] = static_cast<double>(result.mailboxAccesses) / records;
  state.counters["serial_bytes"] = bytes;
  state.counters["serial_per_byte"] = static_cast<double>(serialAccesses) / bytes;
}

// The same boot of the built image under CPU emulation (--image), beside the hosted build's.
void ImageBootInProcess(benchmark::State& state) {
#ifdef KORRIN_IMAGE_DRIVER
  std::vector<std::string> arguments = BootArguments();
  arguments.insert(arguments.end(), {"--image", KORRIN_IMAGE_DRIVER});
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (RunKorrinSim(arguments, out, err) != 0) {
      state.SkipWithError("the image's boot failed");
      break;
    }
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetItemsProcessed(state.iterations());
#else
  state.SkipWithError("built without the emulator or the image");
  for (auto _ : state) {
  }
#endif
}

// Real time: the CLI boot runs in a child, which the parent's CPU time would not count.
BENCHMARK(BootInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BootThroughCli)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AccessesPerUnit)->Iterations(1);
BENCHMARK(ImageBootInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TimedBootThroughCli)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageTimedBootThroughCli)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
