#include "tool/commands/MapCommand.h"

#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/files/RegisterFile.h"
#include "tool/flags/TableName.h"
#include "tool/map/BitMap.h"
#include "tool/map/SvgMap.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace sim::commands {

namespace {

using sim::tables::TableId;

// The sizes are compared first because std::equal walks `b` for the length of `a`. The casts
// matter too: tolower is undefined for a negative char.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "both", in any case, gives the two tables with A0A1 first; any other name goes to ParseTableName
// as typed, and one it does not know gives nullopt.
std::optional<std::vector<TableId>> TablesNamed(const std::string& name) {
  std::string lower;
  for (char c : name) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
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
  command->footer(
      "Examples:\n"
      "  korrin-sim map -o tables.svg\n"
      "  korrin-sim map --table Bx --registers after.txt -o bx.svg\n"
      "Exit status: 0 drawn; 2 bad input; 4 the picture or the line on stdout could not be\n"
      "written.");
  command
      ->add_option("--table", options.table,
                   "A0/A1 (or A0A1), Bx or both (side by side; the default)")
      ->check(flags::TableName(true));
  options.paths.AddInput(*command, "--registers", options.registers,
                         "register values after a boot (korrin-sim --dump's format, - for "
                         "standard input) shown per row");
  options.paths
      .AddOutput(*command, "-o,--output", options.output, "the SVG file to write, - for stdout")
      ->type_name("FILE.svg")
      ->required();
  return command;
}

int RunMap(const MapOptions& options, std::string_view tool, std::ostream& out, std::ostream& err) {
  const std::string me = std::string(tool) + " map: ";
  const std::optional<std::vector<TableId>> ids = TablesNamed(options.table);
  if (!ids) {
    err << me << "--table: expected " << sim::tables::TableNames() << ", or both, not '"
        << options.table << "'\n";
    return ExitBadInput;
  }
  // The picture is SVG whatever the name says: a name that promises another format is refused.
  const std::string extension = std::filesystem::path(options.output).extension().string();
  if (!extension.empty() && !EqualsIgnoringCase(extension, ".svg")) {
    err << me << "-o '" << options.output << "': map draws SVG, not " << extension
        << "; name the file .svg (rsvg-convert turns it into PNG)\n";
    return ExitBadInput;
  }
  // Opened before any work, as the boot opens its outputs: a path refused here is bad input.
  // Renamed into place when complete, so a failed run leaves no half picture.
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  files::Output& picture = *io.Find("-o");
  std::optional<SidebandValues> values;
  if (!options.registers.empty()) {
    const std::vector<std::string> paths{options.registers};
    std::string error;
    const auto registers = sim::files::ReadRegisterFiles(paths, error);
    if (!registers) {
      err << me << "--registers: " << error << "\n";
      return ExitBadInput;
    }
    values.emplace();
    for (const sim::files::RegisterLine& line : *registers) {
      (*values)[{line.record.port, line.record.offset}] = line.record.value;
    }
  }
  const sim::map::BitMap map = sim::map::BuildBitMap(*ids, values);
  picture.Stream() << sim::map::RenderSvg(map);
  if (!io.CommitAll(me, err)) {
    return ExitOutputFailed;
  }
  if (picture.ToStdout()) {
    err << me << map.rows.size() << " registers drawn to stdout\n";
    return ExitOk;
  }
  out << me << map.rows.size() << " registers drawn to " << options.output << "\n";
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace sim::commands
