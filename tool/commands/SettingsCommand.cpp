#include "tool/commands/SettingsCommand.h"

#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/files/InputFile.h"
#include "tool/files/SettingsRecord.h"

namespace sim::commands {

namespace {

// A driver image is a few pages; a firmware volume holding it a few MiB.
constexpr size_t MaxImageBytes = size_t{64} << 20;

} // namespace

CLI::App* AddSettingsCommand(CLI::App& parent, SettingsOptions& options) {
  CLI::App* command =
      parent.add_subcommand("settings", "Print the build settings a driver image was built with");
  command->footer("Examples:\n"
                  "  korrin-sim settings build/default/image/Korrin.efi\n"
                  "  korrin-sim settings build/default/image/KorrinProduction.efi\n"
                  "Exit status: 0 done; 2 bad input (no file, or no settings record in it); 4 the\n"
                  "settings could not be written.");
  options.paths
      .AddInput(*command, "IMAGE", options.image,
                "a built image (Korrin.efi), or a file holding one; - for standard input")
      ->required();
  return command;
}

int RunSettings(const SettingsOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err) {
  const std::string me = std::string(tool) + " settings: ";
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  std::string error;
  const std::optional<std::string> bytes =
      files::ReadInputFile(options.image, MaxImageBytes, error);
  if (!bytes) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  const std::vector<BuildSettingsRecord> records = files::FindSettingsRecords(*bytes);
  if (records.empty()) {
    err << me << options.image << ": no build settings record (not a driver image of ours)\n";
    return ExitBadInput;
  }
  // Several in one file (a volume with more than one build): each, in order, blank-line apart.
  for (size_t i = 0; i < records.size(); ++i) {
    out << (i == 0 ? "" : "\n") << files::SettingsText(records[i]);
  }
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace sim::commands
