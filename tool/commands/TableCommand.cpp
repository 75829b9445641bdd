#include "tool/commands/TableCommand.h"

#include "tool/commands/ExitStatus.h"
#include "tool/files/InputFile.h"
#include "tool/tables/TableDiff.h"
#include "tool/tables/TableExport.h"
#include "tool/tables/TableFile.h"

#include <vector>

namespace sim::commands {

using namespace sim::tables;

namespace {

// A table file is far smaller than this; a larger one is no table.
constexpr size_t TableFileMax = 16u << 20;

// A side of the diff: a built-in table by name, else a file in an export form.
bool DiffSide(const std::string& given, std::optional<TableFile>& file, Table& table,
              std::string& error) {
  if (const std::optional<TableId> id = ParseTableName(given)) {
    table = GetTable(*id);
    return true;
  }
  const std::optional<std::string> text = files::ReadInputFile(given, TableFileMax, error);
  if (!text) {
    error += " (not " + std::string(TableNames()) + ", nor a table file)";
    return false;
  }
  file = ParseTableFile(*text, given, error);
  if (!file) {
    return false;
  }
  table = file->View();
  return true;
}

} // namespace

CLI::App* AddTableCommand(CLI::App& parent, TableOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "table", "Print the register-settings tables, or how A0/A1 and Bx differ");
  command->footer("Examples:\n"
                  "  korrin-sim table Bx | head -3        the Bx table's records\n"
                  "  korrin-sim table --format csv -o t.csv\n"
                  "  korrin-sim table --diff              A0/A1 against Bx\n"
                  "  korrin-sim table --diff Bx vendor.csv   the built-in Bx against a table file\n"
                  "Exit status: 0 written; 2 bad input; 4 the output could not be written.");
  command
      ->add_option("TABLE", options.tables,
                   "A0/A1 (or A0A1) or Bx, both when left out; with --diff none (A0/A1 against "
                   "Bx) or two, each a table's name or a file `table` wrote (text, CSV or JSON, "
                   "one table)")
      ->expected(0, 2);
  CLI::Option* format =
      command->add_option("--format", options.format, "text, csv or json (--diff: text or json)")
          ->check(CLI::IsMember({"text", "csv", "json"}))
          ->type_name("FORMAT");
  command->add_flag("--json", options.json, "the same as --format json")->excludes(format);
  command->add_flag("--diff", options.diff, "one table against another, by register and field");
  options.paths.AddStdoutOutput(*command, "-o,--output", options.output,
                                "the file to write (- or none: stdout)", "the table");
  return command;
}

int RunTable(const TableOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err) {
  const std::string me = std::string(tool) + " table: ";
  const std::optional<TableFormat> format =
      ParseTableFormat(options.json ? std::string("json") : options.format);
  if (!format) {
    err << me << "--format: expected text, csv or json, not '" << options.format << "'\n";
    return ExitBadInput;
  }
  if (options.diff) {
    if (*format == TableFormat::Csv) {
      err << me << "--diff writes text or json, not csv\n";
      return ExitBadInput;
    }
  }
  if (options.diff && options.tables.size() == 1) {
    err << me << "--diff takes two tables, or none for A0/A1 against Bx\n";
    return ExitBadInput;
  }
  if (!options.diff && options.tables.size() > 1) {
    err << me << "one table, or none for both (two are for --diff)\n";
    return ExitBadInput;
  }
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  for (size_t i = 0; options.diff && i < options.tables.size(); ++i) {
    if (!ParseTableName(options.tables[i])) {
      io.AddInput("TABLE", options.tables[i]); // a table file
    }
  }
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  files::Output& output = *io.Find("-o");
  Table sides[2] = {GetTable(TableId::A0A1), GetTable(TableId::Bx)};
  std::optional<TableFile> tableFiles[2];
  for (size_t i = 0; options.diff && i < options.tables.size(); ++i) {
    if (std::string error; !DiffSide(options.tables[i], tableFiles[i], sides[i], error)) {
      err << me << error << "\n";
      return ExitBadInput;
    }
  }
  if (options.diff) {
    const TableDiff diff = DiffTables(sides[0], sides[1]);
    (*format == TableFormat::Json ? WriteDiffJson : WriteDiffText)(diff, output.Stream());
    return io.CommitAll(me, err) ? ExitOk : ExitOutputFailed;
  }
  std::vector<TableId> ids(std::begin(AllTables), std::end(AllTables));
  if (!options.tables.empty()) {
    const std::optional<TableId> id = ParseTableName(options.tables.front());
    if (!id) {
      err << me << "expected " << TableNames() << ", not '" << options.tables.front() << "'\n";
      return ExitBadInput;
    }
    ids = {*id};
  }
  WriteTables(ids, *format, output.Stream());
  return io.CommitAll(me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace sim::commands
