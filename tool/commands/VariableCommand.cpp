#include "tool/commands/VariableCommand.h"

#include "src/Driver/SetupVariable.h"
#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/files/VariableFile.h"
#include "tool/flags/Number.h"

#include <filesystem>
#include <sys/vfs.h>

namespace sim::commands {

namespace {

constexpr uint64_t ByteMax = 0xFF;
constexpr uint64_t DwordMax = 0xFFFFFFFF;
constexpr long EfivarfsMagic = 0xDE5E81E4;

// True when `path`'s folder is an efivarfs mount: a file made there is a new firmware variable.
bool InEfivarfs(const std::string& path) {
  // A bare name such as `Setup.bin` has an empty parent path, which statfs could not look up,
  // hence the dot.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  // A failed statfs counts as not efivarfs; a missing folder is then left for opening the output
  // to report. The cast through 32 bits drops the sign extension f_type may carry, without which
  // the magic, whose top bit is set, could compare unequal.
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 &&
         static_cast<long>(static_cast<uint32_t>(info.f_type)) == EfivarfsMagic;
}

// The machine's copy, read in its layout; refused (false, with `error`) when its layout or size
// says it is not what the driver reads, since its byte 818 would then be another byte.
bool ReadCopy(const VariableOptions& options, files::VariableFile& copy, std::string& error) {
  const files::VariableLayout layout =
      *files::ParseVariableLayout(options.fromLayout.empty() ? options.layout : options.fromLayout);
  std::optional<files::VariableFile> file = files::ReadVariableFile(options.from, layout, error);
  if (!file) {
    error = "--from: " + error;
    return false;
  }
  const std::string name = options.from == "-" ? "standard input" : "'" + options.from + "'";
  if (const std::string doubt = files::LayoutDoubt(*file, layout, name, "--from-layout");
      !doubt.empty()) {
    error = "--from: " + doubt;
    return false;
  }
  if (file->data.size() != SetupVariableSize) {
    error = "--from: " + name + " holds " + std::to_string(file->data.size()) +
            " bytes of data, and the driver reads a variable of " +
            std::to_string(SetupVariableSize) + ": not a copy of its variable";
    return false;
  }
  copy = std::move(*file);
  return true;
}

} // namespace

CLI::App* AddVariableCommand(CLI::App& parent, VariableOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "variable", "Write a configuration variable's file with PnpSetting set, for a real machine");
  command->footer(
      "Examples:\n"
      "  korrin-sim variable --pnp 4 -o Setup.bin                 925 bytes, byte 818 = 4\n"
      "  korrin-sim variable --pnp 5 --from Setup-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9 \\\n"
      "      --layout efivarfs -o Setup-new         the machine's copy, its attributes kept\n"
      "On the machine, copy the file over the variable in /sys/firmware/efi/efivars (chattr -i\n"
      "first); this command writes nothing there itself. A copy whose layout or size is not the\n"
      "variable's (a raw file of 929 bytes, an efivarfs one whose attributes no variable has) is\n"
      "refused: its byte 818 would be another byte.\n"
      "Exit status: 0 written; 2 bad input; 4 the file could not be written.");
  command->add_option("--pnp", options.pnp, "the option byte to set at offset 818")
      ->check(flags::NumberUpTo(ByteMax))
      ->type_name("N")
      ->required();
  CLI::Option* from = options.paths.AddInput(*command, "--from", options.from,
                                             "the variable's file to patch (- for stdin)");
  command->add_option("--from-layout", options.fromLayout, "raw or efivarfs (default: --layout)")
      ->check(CLI::IsMember({"raw", "efivarfs"}))
      ->type_name("LAYOUT")
      ->needs(from);
  command->add_option("--layout", options.layout, "raw or efivarfs, of the file written")
      ->check(CLI::IsMember({"raw", "efivarfs"}))
      ->type_name("LAYOUT");
  command
      ->add_option("--attributes", options.attributes,
                   "efivarfs attribute word (default: --from's, else 0x07)")
      ->check(flags::NumberUpTo(DwordMax))
      ->type_name("N");
  options.paths.AddOutput(*command, "-o,--output", options.output,
                          "the file to write, - for stdout");
  command->add_flag("--in-place", options.inPlace, "replace --from's file itself, once complete")
      ->needs(from);
  return command;
}

int RunVariable(const VariableOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err) {
  const std::string me = std::string(tool) + " variable: ";
  const files::VariableLayout layout = *files::ParseVariableLayout(options.layout);
  const bool efivarfs = layout == files::VariableLayout::Efivarfs;
  if (!options.attributes.empty() && !efivarfs) {
    err << me << "--attributes needs --layout efivarfs: a raw file has none\n";
    return ExitBadInput;
  }
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  std::string error;
  files::Output* file = io.OutputOrInPlace(options.inPlace, "--from", error);
  if (file == nullptr) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  if (InEfivarfs(file->Path())) {
    err << me << file->Flag() << " '" << file->Path()
        << "' is in efivarfs, where a new file is a new variable: write it elsewhere and copy it "
           "over the variable\n";
    return ExitBadInput;
  }
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  files::VariableFile variable{std::vector<uint8_t>(SetupVariableSize, 0), std::nullopt};
  if (!options.from.empty() && !ReadCopy(options, variable, error)) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  if (!options.attributes.empty()) {
    variable.attributes = static_cast<uint32_t>(flags::NumberOf(options.attributes));
  }
  const uint8_t old = variable.data[PnpSettingOffset];
  variable.data[PnpSettingOffset] = static_cast<uint8_t>(flags::NumberOf(options.pnp));
  file->Write(files::VariableFileBytes(variable, layout));
  if (!io.CommitAll(me, err)) {
    return ExitOutputFailed;
  }
  std::ostream& note = io.StdoutTaken() ? err : out;
  note << me << variable.data.size() << " bytes" << (efivarfs ? " after 4 attribute bytes" : "")
       << ", PnpSetting " << static_cast<unsigned>(old) << " -> "
       << static_cast<unsigned>(variable.data[PnpSettingOffset]) << ", written to " << file->Where()
       << "\n";
  return io.StdoutTaken() || StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace sim::commands
