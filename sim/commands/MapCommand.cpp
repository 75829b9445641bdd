/*
 * Adds the map subcommand to the command line and carries it out: the options become a list of
 * tables and, when a register file is named, a set of values, from which a bit map is built and
 * written as SVG. AddMapCommand binds its options by reference, so the struct must outlive
 * parsing; RunMap reads it afterwards. Failures that RunMap detects are explained on err and
 * return ExitBadInput.
 */
#include "MapCommand.h"

#include "ExitStatus.h"
#include "RegisterFile.h"
#include "map/BitMap.h"
#include "map/SvgMap.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace sim::commands {

namespace {

using sim::tables::TableId;

bool ReadWhole(const std::string& path, std::string& text) {
  std::error_code ignored;
  // Opening a directory as a stream can succeed on Linux, so it is refused by type. Taking an
  // error code keeps a failed query from throwing; the open below then decides.
  if (std::filesystem::is_directory(path, ignored)) {
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Written beside the target and renamed over it, so a failed run leaves no half picture.
bool WriteAtomically(const std::string& path, const std::string& text) {
  // The process id keeps two simultaneous runs from sharing a temporary file, and staying in the
  // target's directory lets the rename replace it in one step.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the test flushes the buffer, so a full disk shows in the stream's state while
    // it can still be reported.
    file.close();
    if (!file) {
      std::filesystem::remove(temporary);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

std::optional<std::vector<TableId>> TablesNamed(const std::string& name) {
  std::string lower;
  for (char c : name) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // No single table has this name, so it is handled before ParseTableName, which ignores case by
  // itself and gets the name unchanged.
  if (lower == "both") {
    return std::vector<TableId>{TableId::A0A1, TableId::Bx};
  }
  if (const std::optional<TableId> id = sim::tables::ParseTableName(name)) {
    return std::vector<TableId>{*id};
  }
  return std::nullopt;
}

} // namespace

CLI::App* AddMapCommand(CLI::App& parent, MapOptions& options) {
  CLI::App* command =
      parent.add_subcommand("map", "Draw which bits the tables write, as an SVG picture");
  command->add_option("--table", options.table, "A0A1, Bx or both (side by side; the default)")
      ->check(CLI::IsMember({"A0A1", "Bx", "both"}, CLI::ignore_case));
  command->add_option("--registers", options.registers,
                      "register values after a boot (korrin-sim --dump's format) shown per row");
  command->add_option("-o,--output", options.output, "the SVG file to write")->required();
  return command;
}

int RunMap(const MapOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<std::vector<TableId>> ids = TablesNamed(options.table);
  if (!ids) {
    err << "korrin-sim map: --table: expected A0A1, Bx or both, not '" << options.table << "'\n";
    return ExitBadInput;
  }
  if (options.output.empty()) {
    err << "korrin-sim map: -o FILE.svg is required\n";
    return ExitBadInput;
  }
  std::optional<std::map<SidebandKey, uint32_t>> values;
  if (!options.registers.empty()) {
    std::string text;
    if (!ReadWhole(options.registers, text)) {
      err << "korrin-sim map: --registers: cannot read '" << options.registers << "'\n";
      return ExitBadInput;
    }
    std::string error;
    const auto registers = sim::tool::ParseRegisters(text, options.registers, error);
    // Runs before the map is filled, where a second line for the same port and offset would
    // silently overwrite the first.
    if (!registers || !sim::tool::CheckDistinctRegisters(*registers, error)) {
      err << "korrin-sim map: --registers: " << error << "\n";
      return ExitBadInput;
    }
    // Set even when the file lists no registers, so BuildBitMap receives an empty map rather than
    // the absent one that means no file was given.
    values.emplace();
    for (const sim::tool::RegisterLine& line : *registers) {
      (*values)[{line.record.port, line.record.offset}] = line.record.value;
    }
  }
  const sim::map::BitMap map = sim::map::BuildBitMap(*ids, values);
  // Reached only after the inputs have been accepted, so a bad option or register file leaves an
  // existing picture untouched.
  if (!WriteAtomically(options.output, sim::map::RenderSvg(map))) {
    err << "korrin-sim map: -o: cannot write '" << options.output << "'\n";
    return ExitBadInput;
  }
  out << "korrin-sim map: " << map.rows.size() << " registers drawn to " << options.output << "\n";
  return ExitOk;
}

} // namespace sim::commands
