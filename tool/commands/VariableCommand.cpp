/*
 * Registers the `variable` subcommand and runs it: the variable's data is built from zeros or read
 * from --from, one option byte is replaced, and the result is written raw or behind a 4-byte
 * attribute word. The option texts are validated while parsing and converted again in RunVariable,
 * which relies on that validation. Input is read and checked before the output is opened, and a
 * note with the old and new byte follows once the file is committed.
 */
#include "tool/commands/VariableCommand.h"

#include "src/Driver/SetupVariable.h"
#include "tool/commands/CommandOutput.h"
#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/files/InputFile.h"
#include "tool/files/Numbers.h"

#include <filesystem>
#include <sys/vfs.h>

namespace sim::commands {

namespace {

// An efivarfs file begins with the attributes as one 32-bit word, lowest byte first; the
// variable's data follows.
constexpr size_t AttributeBytes = 4;
// Non-volatile, boot-service and runtime access: what "Setup" has on the machines we know.
constexpr uint32_t DefaultAttributes = 0x07;
// Bounds the data alone; the attribute bytes are added to it where the file is read.
constexpr size_t VariableMax = 0x100000;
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
      "first); this command writes nothing there itself.\n"
      "Exit status: 0 written; 2 bad input; 4 the file could not be written.");
  // An empty string means accepted to CLI11, other text is the error shown. `max` is captured by
  // value because the validator runs during parsing, after this function has returned.
  const auto number = [](uint64_t max) {
    return CLI::Validator(
        [max](std::string& text) -> std::string {
          return files::ParseNumber(text, max)
                     ? ""
                     : "'" + text + "' is not a number from 0 to " + std::to_string(max);
        },
        "", "number");
  };
  command->add_option("--pnp", options.pnp, "the option byte to set at offset 818")
      ->check(number(ByteMax))
      ->type_name("N")
      ->required();
  CLI::Option* from =
      command->add_option("--from", options.from, "the variable's file to patch (- for stdin)")
          ->type_name("FILE");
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
      ->check(number(DwordMax))
      ->type_name("N");
  command->add_option("-o,--output", options.output, "the file to write, - for stdout")
      ->type_name("FILE")
      ->required();
  return command;
}

int RunVariable(const VariableOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err) {
  const std::string me = std::string(tool) + " variable: ";
  const bool efivarfs = options.layout == "efivarfs";
  // Refused rather than ignored, so nobody takes a raw file to carry the attributes they asked
  // for.
  if (!options.attributes.empty() && !efivarfs) {
    err << me << "--attributes needs --layout efivarfs: a raw file has none\n";
    return ExitBadInput;
  }
  if (InEfivarfs(options.output)) {
    err << me << "-o '" << options.output
        << "' is in efivarfs, where a new file is a new variable: write it elsewhere and copy it "
           "over the variable\n";
    return ExitBadInput;
  }
  std::vector<uint8_t> data(SetupVariableSize, 0);
  uint32_t attributes = DefaultAttributes;
  if (!options.from.empty()) {
    // Without --from-layout the input is taken to have the layout of the output; give it to
    // convert from one to the other.
    const bool fromEfivarfs =
        (options.fromLayout.empty() ? options.layout : options.fromLayout) == "efivarfs";
    std::string error;
    const auto bytes = files::ReadInputFile(options.from, VariableMax + AttributeBytes, error);
    if (!bytes) {
      err << me << "--from: " << error << "\n";
      return ExitBadInput;
    }
    const size_t start = fromEfivarfs ? AttributeBytes : 0;
    // The file need only reach the option byte: 819 bytes raw, or 4 + 819 = 823 as efivarfs. Its
    // length is otherwise kept, so the output may be shorter or longer than 925 bytes.
    if (bytes->size() < start + PnpSettingOffset + 1) {
      err << me << "--from: '" << options.from << "' holds " << bytes->size() << " bytes; "
          << (fromEfivarfs ? "as efivarfs it needs " : "it needs ") << start + PnpSettingOffset + 1
          << " to have an option byte at offset " << PnpSettingOffset << "\n";
      return ExitBadInput;
    }
    // The bytes 07 00 00 00 give 0x07. The word starts from zero so the default's bits do not mix
    // with the file's.
    if (fromEfivarfs) {
      attributes = 0;
      for (size_t i = 0; i < AttributeBytes; ++i) {
        attributes |= static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[i])) << (8 * i);
      }
    }
    data.assign(bytes->begin() + static_cast<ptrdiff_t>(start), bytes->end());
  }
  // Comes after --from, so an explicit --attributes wins over the word read from the file.
  if (!options.attributes.empty()) {
    attributes = static_cast<uint32_t>(*files::ParseNumber(options.attributes, DwordMax));
  }
  // Kept for the note at the end, as the next line overwrites it. The index is in range for both
  // sources: 925 zero bytes, or an input whose length was checked.
  const uint8_t old = data[PnpSettingOffset];
  data[PnpSettingOffset] = static_cast<uint8_t>(*files::ParseNumber(options.pnp, ByteMax));

  CommandOutput file;
  if (std::string error; !file.Open(options.output, {{"--from", options.from}}, out, error)) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  std::string bytes;
  // The reverse of the reading loop: 0x07 goes out as 07 00 00 00.
  if (efivarfs) {
    for (size_t i = 0; i < AttributeBytes; ++i) {
      bytes.push_back(static_cast<char>((attributes >> (8 * i)) & 0xFF));
    }
  }
  bytes.append(data.begin(), data.end());
  file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.Commit(me, err)) {
    return ExitOutputFailed;
  }
  // With the data on stdout the note goes to `err`, or its text would be mixed into the variable's
  // bytes.
  std::ostream& note = file.ToStdout() ? err : out;
  note << me << data.size() << " bytes" << (efivarfs ? " after 4 attribute bytes" : "")
       << ", PnpSetting " << static_cast<unsigned>(old) << " -> "
       << static_cast<unsigned>(data[PnpSettingOffset]) << ", written to " << file.Path() << "\n";
  // A note on `out` is one more write that can fail, so it is checked too.
  return file.ToStdout() ? ExitOk : (StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed);
}

} // namespace sim::commands
