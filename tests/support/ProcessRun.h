// A built tool run as its own process, as a shell runs it: standard input from a file (or none),
// standard output and error captured, or each started closed (`>&-`, `2>&-`).
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace support {

struct ProcessRun {
  int status = -1; // the exit status; -1 when the process did not exit by itself
  std::string out;
  std::string err;
};

struct ProcessStreams {
  std::string stdinFile; // empty: /dev/null
  bool closeStdout = false;
  bool closeStderr = false;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

inline ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args,
                             const ProcessStreams& streams = {}) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(::getpid());
  const std::string outPath = (folder / ("korrin-process-" + tag + ".out")).string();
  const std::string errPath = (folder / ("korrin-process-" + tag + ".err")).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string input = streams.stdinFile.empty() ? "/dev/null" : streams.stdinFile;
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  for (const auto& [fd, path, close] : {std::tuple{1, &outPath, streams.closeStdout},
                                        std::tuple{2, &errPath, streams.closeStderr}}) {
    if (close) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, path->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  ProcessRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wait = 0;
    if (::waitpid(pid, &wait, 0) == pid && WIFEXITED(wait)) {
      run.status = WEXITSTATUS(wait);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadWhole(outPath);
  run.err = ReadWhole(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

} // namespace support
