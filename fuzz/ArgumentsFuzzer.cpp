// Any argument vector for korrin-sim: every flag, subcommand and value the fuzzer puts together
// ends in a documented exit status, and the JSON it writes (--summary-json, check --json) parses.
// The run is confined to the scratch folder: a '/' in an argument becomes '_' and a value of
// dots alone gets a '_' before it, so every path names a file in the folder and none outside it.
// The folder holds a registers file `regs`, a variable `setup` and a boot's log `log` to name.
// Every run starts with --ideal-devices so boots stay short.
//
// Input: the arguments, each ended by a zero byte.
#include "fuzz/ToolRun.h"

#include <string>
#include <vector>

namespace {

const fuzz::Scratch scratch;

std::string Confined(std::string arg) {
  for (char& c : arg) {
    if (c == '/') {
      c = '_';
    }
  }
  const size_t equals = arg.find('=');
  const size_t value = equals == std::string::npos ? 0 : equals + 1;
  if (value < arg.size() && arg.find_first_not_of('.', value) == std::string::npos) {
    arg.insert(value, "_");
  }
  return arg;
}

std::string SetupFile() {
  std::string bytes(925, '\0');
  bytes[818] = 4;
  return bytes;
}

void WriteFixtures() {
  static const std::string log = fuzz::RunTool(scratch, {"--ideal-devices"}).out;
  static const std::string setup = SetupFile();
  scratch.Write("regs", "0x03 0x00000011 0x80004000\n0x00 0x18 0x1\n");
  scratch.Write("setup", setup);
  scratch.Write("log", log);
}

// The value of `flag` in `args`, as `--flag VALUE` or `--flag=VALUE`.
std::vector<std::string> ValuesOf(const std::vector<std::string>& args, const std::string& flag) {
  std::vector<std::string> values;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag && i + 1 < args.size()) {
      values.push_back(args[i + 1]);
    } else if (args[i].starts_with(flag + "=")) {
      values.push_back(args[i].substr(flag.size() + 1));
    }
  }
  return values;
}

bool Has(const std::vector<std::string>& args, const std::string& word) {
  for (const std::string& arg : args) {
    if (arg == word) {
      return true;
    }
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"--ideal-devices"};
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(Confined(arg));
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  if (!arg.empty()) {
    args.push_back(Confined(arg));
  }
  scratch.Clear();
  WriteFixtures();

  const fuzz::ToolRun run = fuzz::RunTool(scratch, args);
  fuzz::CheckDocumentedStatus(run);
  if (run.status != sim::tool::ExitBadInput) {
    for (const std::string& path : ValuesOf(args, "--summary-json")) {
      if (path != "-" && scratch.Exists(path) &&
          !std::filesystem::is_directory(scratch.Root() / path)) {
        fuzz::ParseJson(scratch.Read(path), run);
      }
    }
  }
  // Help (any short-flag cluster with an h asks for it) prints no JSON, and -o sends the
  // report to a file of its own.
  const bool help = run.out.find("\nUsage: ") != std::string::npos;
  const bool toFile = !ValuesOf(args, "-o").empty() || !ValuesOf(args, "--output").empty();
  if (Has(args, "check") && Has(args, "--json") && run.status <= 1 && !help && !toFile) {
    fuzz::ParseJson(run.out, run);
  }
  return 0;
}
