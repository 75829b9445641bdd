#include "tool/commands/TableCommand.h"

#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/tables/TableDiff.h"
#include "tool/tables/TableExport.h"

#include <vector>

namespace sim::commands {

using namespace sim::tables;

CLI::App* AddTableCommand(CLI::App& parent, TableOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "table", "Print the register-settings tables, or how A0A1 and Bx differ");
  CLI::Option* table = command->add_option("TABLE", options.table, "A0A1 or Bx; both when left out")
                           ->check(CLI::IsMember({"A0A1", "Bx"}, CLI::ignore_case));
  command->add_option("--format", options.format, "text, csv or json (--diff: text or json)")
      ->check(CLI::IsMember({"text", "csv", "json"}));
  command->add_flag("--diff", options.diff, "A0A1 against Bx, by register and field")
      ->excludes(table);
  return command;
}

int RunTable(const TableOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err) {
  const std::string me = std::string(tool) + " table: ";
  const std::optional<TableFormat> format = ParseTableFormat(options.format);
  if (!format) {
    err << me << "--format: expected text, csv or json, not '" << options.format << "'\n";
    return ExitBadInput;
  }
  if (options.diff) {
    if (*format == TableFormat::Csv) {
      err << me << "--diff writes text or json, not csv\n";
      return ExitBadInput;
    }
    const TableDiff diff = DiffTables(TableId::A0A1, TableId::Bx);
    (*format == TableFormat::Json ? WriteDiffJson : WriteDiffText)(diff, out);
    return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
  }
  std::vector<TableId> ids(std::begin(AllTables), std::end(AllTables));
  if (!options.table.empty()) {
    const std::optional<TableId> id = ParseTableName(options.table);
    if (!id) {
      err << me << "expected A0A1 or Bx, not '" << options.table << "'\n";
      return ExitBadInput;
    }
    ids = {*id};
  }
  WriteTables(ids, *format, out);
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace sim::commands
