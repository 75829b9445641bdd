// The path flags of a command, each defined here so the output layer sees every one: the files
// a command reads (`-`: standard input) and writes (`-`: standard output), an empty path refused
// at the parse with one message, whichever the command.
#pragma once

#include "tool/files/CommandFiles.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace sim::flags {

class PathFlags {
public:
  // An input, by `name` ("--setup", or "LOG" for an argument); messages call it by its first
  // name ("-o" for "-o,--output").
  CLI::Option* AddInput(CLI::App& app, const std::string& name, std::string& path,
                        const std::string& help);
  // One that may be given again, each a file of its own.
  CLI::Option* AddInputs(CLI::App& app, const std::string& name, std::vector<std::string>& paths,
                         const std::string& help);
  CLI::Option* AddOutput(CLI::App& app, const std::string& name, std::string& path,
                         const std::string& help);
  // An output that is standard output when not given; `what` goes there ("the UART text").
  CLI::Option* AddStdoutOutput(CLI::App& app, const std::string& name, std::string& path,
                               const std::string& help, const std::string& what);

  // Every path the command line gave, into `files`, in the order the flags were defined.
  void AddTo(files::CommandFiles& files) const;

private:
  struct Path {
    std::string flag = {};
    CLI::Option* option = nullptr;
    std::string* one = nullptr;
    std::vector<std::string>* many = nullptr;
    bool output = false;
    std::string what = {}; // non-empty: standard output when not given
  };
  CLI::Option* Define(CLI::App& app, const std::string& name, const std::string& help, Path path);

  std::vector<Path> paths_;
};

} // namespace sim::flags
