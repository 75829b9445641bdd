// Small helpers the whole-boot scenarios share: console lines, trace lines, running the tool.
#pragma once

#include "model/board/Boot.h"
#include "model/machine/Machine.h"
#include "src/Library/Console/DebugConsole.h"
#include "tool/cli/Cli.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace scenario {

// The console text cut at CR LF; a text that does not end in CR LF keeps its tail as a line.
inline std::vector<std::string> ConsoleLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

inline std::vector<std::string> TraceLines(const sim::BootResult& result) {
  return sim::FormatTrace(result.trace);
}

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

inline CliRun RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), "korrin-sim");
  std::ostringstream out, err;
  const int status = RunKorrinSim(std::move(args), out, err);
  return {status, out.str(), err.str()};
}

// A file in the test's temporary directory, removed with the object.
class TempFile {
public:
  explicit TempFile(const std::string& name, const std::string& contents = "")
      : path_(std::filesystem::temp_directory_path() /
              ("korrin-scenario-" + std::to_string(::getpid()) + "-" + name)) {
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }
  std::string Read() const {
    std::ifstream file(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

private:
  std::filesystem::path path_;
};

// A run of the tool with its --dump and --usb-out files read back.
struct FileRun {
  CliRun run;
  std::string dump;
  std::string usbOut;
};

inline FileRun RunCliWithFiles(std::vector<std::string> args) {
  const TempFile dump("dump.txt");
  const TempFile usbOut("usb-out.bin");
  args.insert(args.end(), {"--dump", dump.Path(), "--usb-out", usbOut.Path()});
  const CliRun run = RunCli(args);
  return {run, dump.Read(), usbOut.Read()};
}

// "--fault NAME" for each name.
inline std::vector<std::string> FaultArgs(const std::vector<std::string>& faults) {
  std::vector<std::string> args;
  for (const std::string& fault : faults) {
    args.insert(args.end(), {"--fault", fault});
  }
  return args;
}

// A faulted boot leaves its dead outputs dead in this process: start the consoles again, on a
// machine of their own, for the tests that run after.
inline void RestartConsoles() {
  const sim::Machine machine;
  DebugConsoleInit();
}

// The summary's model-time line, printed as a figure of the run.
inline void PrintModelTime(const char* name, const std::string& summary) {
  const size_t time = summary.find("model time");
  std::printf("[ figures  ] %s: %s", name,
              summary.substr(time, summary.find('\n', time) + 1 - time).c_str());
}

} // namespace scenario
