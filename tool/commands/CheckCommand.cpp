#include "tool/commands/CheckCommand.h"

#include "tool/check/CheckReport.h"
#include "tool/check/LogChecker.h"
#include "tool/check/RegisterCheck.h"
#include "tool/commands/ExitStatus.h"
#include "tool/files/RegisterFile.h"
#include "tool/flags/TableName.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace sim::commands {

using namespace sim::check;
using sim::tables::TableId;

namespace {

// A template lets both report classes share one path. A null log selects the register dump; that
// path never touches readFailed, which keeps the caller's value. Finish has to follow the check
// because it takes the totals.
template <typename Report>
CheckTotals CheckInto(Report& report, std::istream* log, const std::vector<DumpedRegister>& dump,
                      uint64_t dumpLines, std::optional<TableId> table, bool& readFailed) {
  CheckTotals totals = log ? CheckLog(*log, table, report, readFailed)
                           : CheckRegisters(dump, dumpLines, table, report);
  report.Finish(totals, table);
  return totals;
}

// The dump's registers, in its line order; false with the message on `err`.
bool ReadDump(const std::string& input, std::vector<DumpedRegister>& dump, uint64_t& lines,
              const std::string& me, std::ostream& err) {
  const std::vector<std::string> paths{input};
  std::string error;
  const auto read = sim::files::ReadRegisterFiles(paths, error);
  if (!read) {
    err << me << "--registers: " << error << "\n";
    return false;
  }
  for (const sim::files::RegisterLine& line : *read) {
    dump.push_back({line.record.port, line.record.offset, line.record.value, line.line});
    lines = line.line;
  }
  return true;
}

// The log opened; false with the message on `err`.
bool OpenLog(const std::string& input, std::ifstream& file, const std::string& me,
             std::ostream& err) {
  std::error_code ignored;
  if (std::filesystem::is_directory(input, ignored)) {
    err << me << "'" << input << "' is a directory, not a log\n";
    return false;
  }
  file.open(input, std::ios::binary);
  if (!file) {
    err << me << "cannot read '" << input << "': " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

// The status the totals give: findings, or an input that could not be checked (said on `err`).
int Verdict(const CheckTotals& totals, bool readFailed, bool fromDump, bool tableGiven,
            const std::string& name, const std::string& me, std::ostream& err) {
  if (readFailed) {
    err << me << "error reading '" << name << "'\n";
    return ExitBadInput;
  }
  if (totals.encoding == LogEncoding::Unreadable) {
    err << me << "'" << name << "' is not text in an encoding check reads (UTF-8 or UTF-16): it "
        << "looks like " << totals.unreadable << "\n";
    return ExitBadInput;
  }
  if (!totals.driverText && !tableGiven) {
    err << me << "'" << name << "' shows nothing of the driver's"
        << (fromDump ? " (no register of either table)" : "")
        << "; --table checks it against a table anyway\n";
    return ExitBadInput;
  }
  return totals.findings ? ExitFindings : ExitOk;
}

} // namespace

CLI::App* AddCheckCommand(CLI::App& parent, CheckOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "check", "Check a board's captured serial log, or a register dump, against the tables");
  command->footer(
      "Examples:\n"
      "  korrin-sim check board.log               every run of the log against its table\n"
      "  korrin-sim check - --format json < log   the same from standard input, as JSON\n"
      "  korrin-sim check --registers dump.txt    a register dump read on the board\n"
      "Exit status: 0 every record seen once, in order, and applied; 1 any finding; 2 bad input\n"
      "(the log cannot be read or shows nothing of the driver's); 4 the report could not be\n"
      "written.");
  CLI::Option* log = options.paths.AddInput(*command, "LOG", options.log,
                                            "the captured log, - for standard input");
  options.paths
      .AddInput(*command, "--registers", options.registers,
                "a register dump read on the board (PORT OFFSET VALUE lines, --dump's format), "
                "checked field by field instead of a log")
      ->type_name("DUMP")
      ->excludes(log);
  command
      ->add_option("--table", options.table,
                   "check against A0/A1 (or A0A1) or Bx, not the table the log's banner names")
      ->check(flags::TableName())
      ->type_name("TABLE");
  CLI::Option* format = command->add_option("--format", options.format, "text or json")
                            ->check(CLI::IsMember({"text", "json"}))
                            ->type_name("FORMAT");
  command->add_flag("--json", options.json, "the same as --format json")->excludes(format);
  options.paths.AddStdoutOutput(*command, "-o,--output", options.output,
                                "the report's file (- or none: stdout)", "the report");
  return command;
}

int RunCheck(const CheckOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err) {
  const std::string me = std::string(tool) + " check: ";
  std::optional<TableId> table;
  if (!options.table.empty()) {
    table = sim::tables::ParseTableName(options.table);
    if (!table) {
      err << me << "--table: expected " << sim::tables::TableNames() << ", not '" << options.table
          << "'\n";
      return ExitBadInput;
    }
  }
  if (options.log.empty() && options.registers.empty()) {
    err << me << "name a LOG (- for standard input) or --registers DUMP\n";
    return ExitBadInput;
  }
  const bool fromDump = !options.registers.empty();
  const std::string& input = fromDump ? options.registers : options.log;
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  files::Output& report = *io.Find("-o");
  std::ifstream file;
  std::vector<DumpedRegister> dump;
  uint64_t dumpLines = 0;
  const bool useStdin = input == "-";
  const std::string name = useStdin ? "<stdin>" : input;
  if (fromDump ? !ReadDump(input, dump, dumpLines, me, err)
               : !useStdin && !OpenLog(input, file, me, err)) {
    return ExitBadInput;
  }
  std::istream* log = fromDump ? nullptr : useStdin ? &std::cin : &file;
  const bool json = options.json || options.format == "json";
  bool readFailed = false;
  CheckTotals totals;
  if (json) {
    JsonReport sink(report.Stream(), name);
    totals = CheckInto(sink, log, dump, dumpLines, table, readFailed);
  } else {
    TextReport sink(report.Stream(), name);
    totals = CheckInto(sink, log, dump, dumpLines, table, readFailed);
  }
  const int status = Verdict(totals, readFailed, fromDump, table.has_value(), name, me, err);
  // A report that did not reach its reader outranks what it would have said, as in the boot.
  return io.CommitAll(me, err) ? status : ExitOutputFailed;
}

} // namespace sim::commands
