// The register file format: one `PORT OFFSET VALUE` per line, e.g. `0x03 0x00000011 0x80004000`;
// `#` starts a comment, blank lines are allowed. A register given twice is an error: which of
// two values a board should start from is not something to guess.
#pragma once

#include "model/board/Board.h"
#include "model/devices/Sideband.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::files {

// A record and the line it came from, for messages.
struct RegisterLine {
  RegisterValue record;
  std::string_view name; // the file's name, owned by the caller
  size_t line;
  std::string Where() const { return std::string(name) + ":" + std::to_string(line); }
};

// The records of `text`; on a malformed line, nothing and `error` = "NAME:LINE: what".
// The records refer to `name`, which must outlive them.
std::optional<std::vector<RegisterLine>>
ParseRegisters(std::string_view text, const std::string& name, std::string& error);
// A temporary name would die before the records that refer to it.
std::optional<std::vector<RegisterLine>> ParseRegisters(std::string_view, std::string&&,
                                                        std::string&) = delete;

// False with `error` naming both lines when two records set the same register.
bool CheckDistinctRegisters(const std::vector<RegisterLine>& lines, std::string& error);

// The records of every file in `paths`, each read whole with a bound, no register set twice
// across them all; on failure nothing and `error` says which file and line. The records refer to
// `paths`, which must outlive them.
std::optional<std::vector<RegisterLine>> ReadRegisterFiles(const std::vector<std::string>& paths,
                                                           std::string& error);
std::optional<std::vector<RegisterLine>> ReadRegisterFiles(std::vector<std::string>&&,
                                                           std::string&) = delete;

// One line per register, sorted by port then offset.
std::string FormatRegisters(const SidebandValues& registers);

} // namespace sim::files
