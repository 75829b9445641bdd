/*
 * Defines the check subcommand and carries it out. AddCheckCommand binds the flags to a
 * CheckOptions, which CLI11 fills during the parse and RunCheck then reads. RunCheck settles the
 * table and the input, opens the report, sends the log or dump through CheckInto to a text or JSON
 * report, and turns the totals into an exit status. Committing the report comes last, because its
 * failure overrides that status.
 */
#include "tool/commands/CheckCommand.h"

#include "tool/check/CheckReport.h"
#include "tool/check/LogChecker.h"
#include "tool/check/RegisterCheck.h"
#include "tool/commands/CommandOutput.h"
#include "tool/commands/ExitStatus.h"
#include "tool/files/RegisterFile.h"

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
  CLI::Option* log =
      command->add_option("LOG", options.log, "the captured log, - for standard input");
  // CLI11 refuses --registers together with LOG. It does not require either of them, so RunCheck
  // tests for neither being given.
  command
      ->add_option("--registers", options.registers,
                   "a register dump read on the board (PORT OFFSET VALUE lines, --dump's format), "
                   "checked field by field instead of a log")
      ->type_name("DUMP")
      ->excludes(log);
  command
      ->add_option("--table", options.table,
                   "check against A0A1 or Bx, not the table the log's banner names")
      ->check(CLI::IsMember({"A0A1", "Bx"}, CLI::ignore_case))
      ->type_name("TABLE");
  CLI::Option* format = command->add_option("--format", options.format, "text or json")
                            ->check(CLI::IsMember({"text", "json"}))
                            ->type_name("FORMAT");
  // The exclusion means --json can never contradict a --format given beside it.
  command->add_flag("--json", options.json, "the same as --format json")->excludes(format);
  command->add_option("-o,--output", options.output, "the report's file (- or none: stdout)")
      ->type_name("FILE");
  return command;
}

int RunCheck(const CheckOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err) {
  const std::string me = std::string(tool) + " check: ";
  // Left unset when --table is absent, which lets the log's own banner name the table.
  std::optional<TableId> table;
  if (!options.table.empty()) {
    table = sim::tables::ParseTableName(options.table);
    if (!table) {
      err << me << "--table: expected A0A1 or Bx, not '" << options.table << "'\n";
      return ExitBadInput;
    }
  }
  if (options.log.empty() && options.registers.empty()) {
    err << me << "name a LOG (- for standard input) or --registers DUMP\n";
    return ExitBadInput;
  }
  const bool fromDump = !options.registers.empty();
  const std::string& input = fromDump ? options.registers : options.log;
  const char* inputFlag = fromDump ? "--registers" : "LOG";
  CommandOutput report;
  // The report is opened before any input is read, so an output that cannot be opened ends the
  // command before the check starts.
  if (std::string error; !report.Open(options.output, {{inputFlag, input}}, out, error)) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  std::ifstream file;
  std::vector<DumpedRegister> dump;
  uint64_t dumpLines = 0;
  const bool useStdin = input == "-";
  const std::string name = useStdin ? "<stdin>" : input;
  if (fromDump) {
    const std::vector<std::string> paths{input};
    std::string error;
    const auto lines = sim::files::ReadRegisterFiles(paths, error);
    if (!lines) {
      err << me << "--registers: " << error << "\n";
      return ExitBadInput;
    }
    for (const sim::files::RegisterLine& line : *lines) {
      dump.push_back({line.record.port, line.record.offset, line.record.value, line.line});
      dumpLines = line.line;
    }
  } else if (!useStdin) {
    std::error_code ignored;
    // On some platforms a directory opens as a stream and fails only when read, so it is caught
    // here with a clearer message. The error_code overload does not throw; a path that does not
    // exist gives false and is reported by the open below.
    if (std::filesystem::is_directory(input, ignored)) {
      err << me << "'" << input << "' is a directory, not a log\n";
      return ExitBadInput;
    }
    // Binary mode hands over the bytes unchanged, which matters for a UTF-16 log where newline
    // translation would break the code units.
    file.open(input, std::ios::binary);
    if (!file) {
      err << me << "cannot read '" << input << "': " << std::strerror(errno) << "\n";
      return ExitBadInput;
    }
  }
  // A null pointer here is what tells CheckInto to use the dump.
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
  // Findings set the status first, and each problem with the input below replaces it. A failed
  // read is tested before the others because totals from a partly read log cannot support their
  // messages. For example, a log with findings whose read then fails exits with ExitBadInput, not
  // ExitFindings.
  int status = totals.findings ? ExitFindings : ExitOk;
  if (readFailed) {
    err << me << "error reading '" << name << "'\n";
    status = ExitBadInput;
  } else if (totals.encoding == LogEncoding::Unreadable) {
    err << me << "'" << name << "' is not text in an encoding check reads (UTF-8 or UTF-16): it "
        << "looks like " << totals.unreadable << "\n";
    // This applies only without --table. When a table was named, input that shows nothing of the
    // driver's is still judged by its findings.
    status = ExitBadInput;
  } else if (!totals.driverText && !table) {
    err << me << "'" << name << "' shows nothing of the driver's"
        << (fromDump ? " (no register of either table)" : "")
        << "; --table checks it against a table anyway\n";
    status = ExitBadInput;
  }
  // A report that did not reach its reader outranks what it would have said, as in the boot.
  return report.Commit(me, err) ? status : ExitOutputFailed;
}

} // namespace sim::commands
