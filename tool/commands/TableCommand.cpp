/*
 * Registers the `table` subcommand and runs it: the parsed options are checked, the output is
 * opened, and then either the comparison of the two tables or the tables themselves are written to
 * it. Both paths end in Commit, whose result decides between success and an output failure. Option
 * clashes are refused by the parser, while rules that depend on a value, such as no csv with
 * --diff, are checked in RunTable.
 */
#include "tool/commands/TableCommand.h"

#include "tool/commands/CommandOutput.h"
#include "tool/commands/ExitStatus.h"
#include "tool/tables/TableDiff.h"
#include "tool/tables/TableExport.h"

#include <vector>

namespace sim::commands {

using namespace sim::tables;

CLI::App* AddTableCommand(CLI::App& parent, TableOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "table", "Print the register-settings tables, or how A0A1 and Bx differ");
  command->footer("Examples:\n"
                  "  korrin-sim table Bx | head -3        the Bx table's records\n"
                  "  korrin-sim table --format csv -o t.csv\n"
                  "  korrin-sim table --diff              A0A1 against Bx\n"
                  "Exit status: 0 written; 2 bad input; 4 the output could not be written.");
  // Case is ignored, so `bx` is taken as well as `Bx`.
  CLI::Option* table = command->add_option("TABLE", options.table, "A0A1 or Bx; both when left out")
                           ->check(CLI::IsMember({"A0A1", "Bx"}, CLI::ignore_case));
  CLI::Option* format =
      command->add_option("--format", options.format, "text, csv or json (--diff: text or json)")
          ->check(CLI::IsMember({"text", "csv", "json"}))
          ->type_name("FORMAT");
  command->add_flag("--json", options.json, "the same as --format json")->excludes(format);
  command->add_flag("--diff", options.diff, "A0A1 against Bx, by register and field")
      ->excludes(table);
  command->add_option("-o,--output", options.output, "the file to write (- or none: stdout)")
      ->type_name("FILE");
  return command;
}

int RunTable(const TableOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err) {
  const std::string me = std::string(tool) + " table: ";
  // --json comes first: the parser refuses it beside --format, so options.format then still holds
  // its default `text`.
  const std::optional<TableFormat> format =
      ParseTableFormat(options.json ? std::string("json") : options.format);
  if (!format) {
    err << me << "--format: expected text, csv or json, not '" << options.format << "'\n";
    return ExitBadInput;
  }
  // Refused before the output is opened, so a wrong combination touches no file.
  if (options.diff) {
    if (*format == TableFormat::Csv) {
      err << me << "--diff writes text or json, not csv\n";
      return ExitBadInput;
    }
  }
  CommandOutput output;
  if (std::string error; !output.Open(options.output, {}, out, error)) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  if (options.diff) {
    // Csv was refused above, so whatever is not Json here is text.
    const TableDiff diff = DiffTables(TableId::A0A1, TableId::Bx);
    (*format == TableFormat::Json ? WriteDiffJson : WriteDiffText)(diff, output.Stream());
    return output.Commit(me, err) ? ExitOk : ExitOutputFailed;
  }
  // Starts as both tables, the meaning of an empty TABLE, and shrinks to one when a name was
  // given.
  std::vector<TableId> ids(std::begin(AllTables), std::end(AllTables));
  if (!options.table.empty()) {
    const std::optional<TableId> id = ParseTableName(options.table);
    if (!id) {
      err << me << "expected A0A1 or Bx, not '" << options.table << "'\n";
      return ExitBadInput;
    }
    ids = {*id};
  }
  WriteTables(ids, *format, output.Stream());
  return output.Commit(me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace sim::commands
