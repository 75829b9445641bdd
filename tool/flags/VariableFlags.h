// The variables' flag group: "Setup" and "SetupRecovery" as a board (or a variables file for
// real firmware) has them: present or not, their size, a file's bytes in either layout, the
// option byte. Defined once here and put on each command that takes it (the boot, firmware vars,
// qemu).
#pragma once

#include "model/board/Board.h"
#include "tool/files/VariableFile.h"
#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sim::flags {

// Where a variable's bytes came from: a file in a layout, or none (the tool built them).
struct VariableSource {
  std::optional<std::string> file;
  files::VariableLayout layout = files::VariableLayout::Raw;
};

struct Variables {
  VariableSetup setup;
  VariableSetup recovery;
  VariableSource setupSource;
  VariableSource recoverySource;
  // A file whose layout looks wrong: what it probably is, and the flag that reads it so.
  std::vector<std::string> hints;
};

class VariableFlags {
public:
  // Defines the group on `app`; its files are inputs in `paths`. The flags stay bound to this
  // object.
  VariableFlags(CLI::App& app, PathFlags& paths);

  // After a successful parse: the variables, their files read. False with `error` naming the
  // flag.
  bool Resolve(Variables& variables, std::string& error) const;
  // The same for a command that writes them for real firmware: the two variables on `board`,
  // each hint a note on `err` behind `me`; false with the message there.
  bool ResolveNoting(BoardConfig& board, std::string_view me, std::ostream& err) const;

private:
  struct Variable {
    std::string pnp;
    std::string size;
    std::string file;
    std::string layout = "raw";
    bool absent = false;
  };
  static bool ResolveOne(const Variable& flags, const char* flag, const char* name,
                         VariableSetup& variable, VariableSource& source,
                         std::vector<std::string>& hints, std::string& error);

  Variable setup_;
  Variable recovery_;
};

} // namespace sim::flags
