// korrin-sim run in-process by a harness, inside a scratch folder of its own: the harness writes
// its inputs there, the tool runs in it (relative paths land there) and writes its outputs there,
// and the harness empties it between runs. Outside a run the process keeps its own working
// folder, where libFuzzer reads its corpus and leaves its findings.
// Any exit status outside the documented ones, and any JSON output that does not parse, aborts
// (which libFuzzer reports as a finding).
#pragma once

#include "tool/cli/Cli.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzz {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

[[noreturn]] inline void ToolFail(const std::string& what, const ToolRun& run) {
  std::fprintf(stderr, "korrin-sim: %s\n  exit %d\n  stderr:\n%s\n", what.c_str(), run.status,
               run.err.substr(0, 4000).c_str());
  std::abort();
}

class Scratch {
public:
  // Standard input reads as empty from here on, so a `-` input never waits for a terminal.
  Scratch() {
    char name[] = "/tmp/korrin-fuzz-XXXXXX";
    if (::mkdtemp(name) == nullptr || !std::freopen("/dev/null", "r", stdin)) {
      std::perror("korrin fuzz scratch");
      std::abort();
    }
    root_ = name;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  void Write(const std::string& name, const std::string& contents) const {
    std::ofstream(root_ / name, std::ios::binary) << contents;
  }
  // The contents, or nothing when the file is missing.
  std::string Read(const std::string& name) const {
    std::ifstream file(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }

  // Removes everything but the names kept, so one run's outputs never feed the next.
  void Clear(std::initializer_list<const char*> keep = {}) const {
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      bool kept = false;
      for (const char* name : keep) {
        kept = kept || entry.path().filename() == name;
      }
      if (!kept) {
        std::filesystem::remove_all(entry.path());
      }
    }
  }

private:
  std::filesystem::path root_;
};

// The tool on `args` (without the program name), working in `scratch`.
inline ToolRun RunTool(const Scratch& scratch, std::vector<std::string> args) {
  args.insert(args.begin(), "korrin-sim");
  std::ostringstream out, err;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch.Root());
  const int status = RunKorrinSim(std::move(args), out, err);
  std::filesystem::current_path(home);
  return {status, out.str(), err.str()};
}

// The boot's statuses (0 to 5) and the subcommands' (0 to 2) fall in this range; 4 is also
// any subcommand's failed output.
inline void CheckDocumentedStatus(const ToolRun& run) {
  if (run.status < 0 || run.status > 5) {
    ToolFail("an exit status the tool does not document", run);
  }
}

// A JSON output, parsed; one that does not parse is a finding.
inline nlohmann::json ParseJson(const std::string& text, const ToolRun& run) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    ToolFail("JSON output does not parse:\n" + text.substr(0, 2000), run);
  }
  return json;
}

} // namespace fuzz
