#include "tool/commands/CheckCommand.h"

#include "tool/check/CheckReport.h"
#include "tool/check/LogChecker.h"
#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace sim::commands {

using namespace sim::check;
using sim::tables::TableId;

CLI::App* AddCheckCommand(CLI::App& parent, CheckOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "check", "Check a board's captured serial log against the register-settings tables");
  command->add_option("LOG", options.log, "the captured log, - for standard input")->required();
  command->add_option("--table", options.table, "A0A1 or Bx, whatever the log's banner says")
      ->check(CLI::IsMember({"A0A1", "Bx"}, CLI::ignore_case));
  command->add_flag("--json", options.json, "one JSON object instead of text lines");
  return command;
}

int RunCheck(const CheckOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err) {
  const std::string me = std::string(tool) + " check: ";
  std::optional<TableId> table;
  if (!options.table.empty()) {
    table = sim::tables::ParseTableName(options.table);
    if (!table) {
      err << me << "--table: expected A0A1 or Bx, not '" << options.table << "'\n";
      return ExitBadInput;
    }
  }
  std::ifstream file;
  const bool useStdin = options.log == "-";
  if (!useStdin) {
    std::error_code ignored;
    if (std::filesystem::is_directory(options.log, ignored)) {
      err << me << "'" << options.log << "' is a directory\n";
      return ExitBadInput;
    }
    file.open(options.log, std::ios::binary);
    if (!file) {
      err << me << "cannot read '" << options.log << "'\n";
      return ExitBadInput;
    }
  }
  std::istream& in = useStdin ? std::cin : file;
  const std::string name = useStdin ? "<stdin>" : options.log;
  bool readFailed = false;
  CheckTotals totals;
  if (options.json) {
    JsonReport report(out, name);
    totals = CheckLog(in, table, report, readFailed);
    report.Finish(totals, table);
  } else {
    TextReport report(out, name);
    totals = CheckLog(in, table, report, readFailed);
    report.Finish(totals, table);
  }
  int status = totals.findings ? ExitFindings : ExitOk;
  if (readFailed) {
    err << me << "error reading '" << name << "'\n";
    status = ExitBadInput;
  } else if (!totals.driverText && !table) {
    err << me << "'" << name
        << "' shows nothing of the driver's; --table checks it against a table anyway\n";
    status = ExitBadInput;
  }
  // A report that did not reach stdout outranks what it would have said, as in the boot.
  return StdoutWritten(out, me, err) ? status : ExitOutputFailed;
}

} // namespace sim::commands
