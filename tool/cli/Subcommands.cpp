#include "tool/cli/Subcommands.h"

#include "tool/commands/CheckCommand.h"
#include "tool/commands/MapCommand.h"
#ifdef KORRIN_FIRMWARE_COMMANDS
#include "tool/commands/FirmwareCommand.h"
#include "tool/commands/QemuCommand.h"
#endif
#include "tool/commands/SettingsCommand.h"
#include "tool/commands/TableCommand.h"
#include "tool/commands/VariableCommand.h"

namespace sim::tool {

Subcommands::Subcommands(CLI::App& app) {
  // One line a subcommand: Plug<NAMEOptions>(app, AddNAMECommand, RunNAME);
  using namespace sim::commands;
  Plug<CheckOptions>(app, AddCheckCommand, RunCheck);
  Plug<TableOptions>(app, AddTableCommand, RunTable);
  Plug<MapOptions>(app, AddMapCommand, RunMap);
  Plug<VariableOptions>(app, AddVariableCommand, RunVariable);
#ifdef KORRIN_FIRMWARE_COMMANDS
  Plug<commands::FirmwareOptions>(app, AddFirmwareCommand, RunFirmware);
  Plug<QemuOptions>(app, AddQemuCommand, RunQemuCommand);
#endif
  Plug<SettingsOptions>(app, AddSettingsCommand, RunSettings);
  app.require_subcommand(0, 1);
}

std::optional<int> Subcommands::Run(std::string_view tool, std::ostream& out,
                                    std::ostream& err) const {
  for (const Entry& entry : entries_) {
    if (entry.command->parsed()) {
      return entry.run(tool, out, err);
    }
  }
  return std::nullopt;
}

} // namespace sim::tool
