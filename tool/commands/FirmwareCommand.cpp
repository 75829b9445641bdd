#include "tool/commands/FirmwareCommand.h"

#include "model/image/PeImage.h"
#include "tool/commands/CommandOutput.h"
#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/files/OutputFile.h"
#include "tool/files/ProjectVersion.h"
#include "tool/firmware/ConfigVariables.h"
#include "tool/firmware/FileBuild.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/Insert.h"
#include "tool/firmware/MapText.h"
#include "tool/firmware/Parse.h"
#include "tool/firmware/Utf16.h"

namespace sim::commands {

namespace {

using namespace sim::firmware;

// Writes `bytes` to `path` under a temporary name, renamed into place when complete.
bool WriteOutput(const std::string& path, const Bytes& bytes, const std::string& me,
                 std::ostream& err) {
  files::OutputFile output;
  std::string error;
  if (!output.Open(path, error)) {
    err << me << "-o: " << error << "\n";
    return false;
  }
  output.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!output.Commit(error)) {
    err << me << error << "\n";
    return false;
  }
  return true;
}

std::string FileLine(const Node& file) {
  return file.guid.Text() + ", " + FileTypeName(file.type) +
         (file.name.empty() ? std::string() : " \"" + file.name + "\"") + ", " + Hex(file.size) +
         " bytes";
}

// A damaged image is mapped as far as it reads, each damaged part marked; it exits 1.
int Map(const FirmwareOptions& options, const std::string& me, std::ostream& out,
        std::ostream& err) {
  const Bytes image = ReadFirmwareInput(options.input);
  const std::vector<Node> volumes = ReadImage(image);
  if (volumes.empty()) {
    throw FormatError("no firmware volume (no signature '_FVH' on any " +
                      std::to_string(VolumeSearchStep) + "-byte boundary of its " +
                      Hex(image.size()) + " bytes)");
  }
  out << options.input << ": " << Hex(image.size()) << " bytes\n";
  const size_t damaged = WriteMap(volumes, image, out);
  if (!StdoutWritten(out, me, err)) {
    return ExitOutputFailed;
  }
  if (damaged != 0) {
    err << me << options.input << " is damaged: " << damaged << (damaged == 1 ? " part" : " parts")
        << " marked [damaged: ...] in the map\n";
    return ExitFindings;
  }
  return ExitOk;
}

int Insert(const FirmwareOptions& options, const std::string& me, std::ostream& out,
           std::ostream& err) {
  const Bytes image = ReadFirmwareInput(options.input);
  Bytes file;
  Node parsed;
  try {
    file = ReadFirmwareInput(options.file);
    parsed = ParseFile(file, FileStoredPolarity(file));
  } catch (const FormatError& error) {
    throw FormatError(options.file + ": " + error.what());
  }
  const Insertion done = InsertFile(image, file);
  if (!WriteOutput(options.output, done.image, me, err)) {
    return ExitOutputFailed;
  }
  out << me << options.file << " (" << FileLine(parsed) << ") "
      << (done.replaced ? "replaces the file of its name" : "put") << " in the DXE volume at "
      << Hex(done.fileOffset);
  if (done.padBytes != 0) {
    out << " after a " << Hex(done.padBytes) << "-byte pad file";
  }
  if (done.imageOffset) {
    out << "; its image at " << Hex(*done.imageOffset)
        << (*done.imageOffset % ImageAlignment == 0 ? " (32-byte aligned)"
                                                    : " (not 32-byte aligned)");
  }
  out << "; " << Hex(done.freeBytes) << " bytes left free there";
  if (done.compressedBefore != 0) {
    out << "; compressed section " << Hex(done.compressedBefore) << " -> "
        << Hex(done.compressedAfter) << " bytes";
  }
  out << "; read back whole; written to " << options.output << "\n";
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

int Vars(const FirmwareOptions& options, const std::string& me, std::ostream& out,
         std::ostream& err) {
  BoardChoice choice;
  if (std::string error; options.board && !options.board(choice, error)) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  if (choice.output.empty()) {
    err << me << "-o FILE is required\n";
    return ExitBadInput;
  }
  const Bytes store = ReadFirmwareInput(options.input);
  const ConfigVariables variables = ConfigVariablesOf(choice.board);
  const Bytes written = WriteVariables(store, guids::ConfigVendor, variables.remove, variables.add);
  if (!WriteOutput(choice.output, written, me, err)) {
    return ExitOutputFailed;
  }
  out << me << DescribeVariables(variables) << " (vendor " << guids::ConfigVendor.Text()
      << "); read back whole; written to " << choice.output << "\n";
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

// A variable read back out of a variables file: what it is on stdout, its bytes to -o (raw, or
// efivarfs: its attributes first, as the boot's --setup-layout takes them).
int Var(const FirmwareOptions& options, const std::string& me, std::ostream& out,
        std::ostream& err) {
  Guid vendor = guids::ConfigVendor;
  if (!options.vendor.empty()) {
    const std::optional<Guid> guid = Guid::Parse(options.vendor);
    if (!guid) {
      err << me << "--vendor: '" << options.vendor << "' is not a GUID (8-4-4-4-12 hex digits)\n";
      return ExitBadInput;
    }
    vendor = *guid;
  }
  CommandOutput output;
  if (!options.output.empty()) {
    if (std::string error; !output.Open(options.output, {{"STORE", options.input}}, out, error)) {
      err << me << error << "\n";
      return ExitBadInput;
    }
  }
  const VariableStore store = ReadVariableStore(ReadFirmwareInput(options.input));
  const StoreVariable* found = LiveVariable(store, options.variable, vendor);
  if (found == nullptr) {
    std::string names;
    for (const StoreVariable& variable : store.variables) {
      if (variable.live) {
        names += (names.empty() ? "" : ", ") + std::string("\"") + variable.name + "\"";
      }
    }
    throw FormatError("no live \"" + options.variable + "\" under " + vendor.Text() + " in " +
                      options.input + " (it holds " + (names.empty() ? "none" : names) + ")");
  }
  std::string line = "\"" + found->name + "\" " + found->vendor.Text() + ": attributes " +
                     AttributesText(found->attributes) + ", " + std::to_string(found->data.size()) +
                     " bytes";
  if (const std::optional<uint8_t> pnp = OptionByte(*found)) {
    line += ", PnpSetting " + std::to_string(*pnp);
  }
  if (!options.output.empty()) {
    std::string bytes;
    if (options.layout == "efivarfs") {
      for (size_t i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>(found->attributes >> (8 * i)));
      }
    }
    bytes.append(found->data.begin(), found->data.end());
    output.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!output.Commit(me, err)) {
      return ExitOutputFailed;
    }
    line += "; " +
            std::string(options.layout == "efivarfs" ? "its attributes and data" : "its data") +
            " written to " + output.Path();
  }
  (output.ToStdout() ? err : out) << line << "\n";
  return output.ToStdout() || StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

int Ffs(const FirmwareOptions& options, const std::string& me, std::ostream& out,
        std::ostream& err) {
  const Bytes image = ReadFirmwareInput(options.input);
  // The headers as the image loader reads them: a file is made only of a loadable driver.
  if (std::string error; !image::ParsePeImage(image, options.input, error)) {
    throw FormatError(error);
  }
  DriverFileParts parts;
  parts.name = options.usb          ? guids::KorrinUsbFile
               : options.production ? guids::KorrinProductionFile
                                    : guids::KorrinFile;
  if (!options.guid.empty()) {
    const std::optional<Guid> guid = Guid::Parse(options.guid);
    if (!guid) {
      err << me << "--guid: '" << options.guid << "' is not a GUID (8-4-4-4-12 hex digits)\n";
      return ExitBadInput;
    }
    parts.name = *guid;
  }
  if (!IsUtf8(options.name)) {
    err << me << "--name: not UTF-8 text\n";
    return ExitBadInput;
  }
  parts.uiName = !options.name.empty() ? options.name
                 : options.usb         ? "KorrinUsb"
                 : options.production  ? "KorrinProduction"
                                       : "Korrin";
  parts.version =
      options.fileVersion.empty() ? std::string(files::ProjectVersion()) : options.fileVersion;
  if (!IsUtf8(parts.version)) {
    err << me << "--file-version: not UTF-8 text\n";
    return ExitBadInput;
  }
  const Bytes file = MakeDriverFile(image, parts);
  const Node parsed = ParseFile(file, true); // read back before it is written
  if (!WriteOutput(options.output, file, me, err)) {
    return ExitOutputFailed;
  }
  out << me << FileLine(parsed) << ", written to " << options.output << "\n";
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

} // namespace

CLI::App* AddFirmwareCommand(CLI::App& parent, FirmwareOptions& options,
                             const BoardFlagsOn& boardFlags) {
  CLI::App* command = parent.add_subcommand(
      "firmware",
      "Firmware images: their map, the driver's file put in, variables written and read back");
  command->footer(
      "Examples:\n"
      "  korrin-sim firmware map /usr/share/OVMF/OVMF_CODE_4M.fd\n"
      "  korrin-sim firmware ffs build/default/image/Korrin.efi -o Korrin.ffs\n"
      "  korrin-sim firmware insert OVMF_CODE_4M.fd Korrin.ffs -o code.fd\n"
      "  korrin-sim firmware vars OVMF_VARS_4M.fd --pnp 4 -o vars.fd\n"
      "  korrin-sim firmware var vars.fd Setup -o Setup.bin\n"
      "Exit status: 0 done; 1 map: the image is damaged (mapped as far as it reads, each damaged\n"
      "part marked); 2 bad input (an image or file it does not understand, refused before\n"
      "anything is written); 4 an output could not be written.");
  command->require_subcommand(1);
  options.map = command->add_subcommand(
      "map", "Show an image's volumes, compressed sections, files and free space");
  options.map->add_option("IMAGE", options.input, "the firmware image")->required();

  options.insert = command->add_subcommand(
      "insert", "Put a file (.ffs) into the image's DXE volume, or replace the one of its name");
  options.insert->add_option("IMAGE", options.input, "the firmware image")->required();
  options.insert->add_option("FILE", options.file, "the file to insert (.ffs)")->required();
  options.insert->add_option("-o,--output", options.output, "the image to write")->required();

  options.vars = command->add_subcommand(
      "vars", "Write \"Setup\" and \"SetupRecovery\" into a copy of a variables file");
  options.vars->add_option("STORE", options.input, "the variables file (OVMF_VARS_4M.fd, say)")
      ->required();
  // -o comes with the boot's flags, as the boot takes it.
  options.board = boardFlags(*options.vars, "the variables file to write");

  options.var = command->add_subcommand(
      "var", "Read a variable out of a variables file: what it is, or its bytes to a file");
  options.var->add_option("STORE", options.input, "the variables file")->required();
  options.var->add_option("NAME", options.variable, "the variable")->default_str("Setup");
  options.var->add_option("--vendor", options.vendor, "its vendor GUID")
      ->default_str(guids::ConfigVendor.Text());
  options.var->add_option("-o,--output", options.output, "the file for its bytes, - for stdout")
      ->type_name("FILE");
  options.var
      ->add_option("--layout", options.layout,
                   "raw: the data; efivarfs: 4 attribute bytes, then the data (as --setup-layout)")
      ->check(CLI::IsMember({"raw", "efivarfs"}))
      ->type_name("LAYOUT");

  options.ffs =
      command->add_subcommand("ffs", "Build the driver's file (.ffs) from its image (Korrin.efi)");
  options.ffs->add_option("IMAGE", options.input, "the driver's PE32+ image")->required();
  options.ffs->add_option("-o,--output", options.output, "the .ffs to write")->required();
  options.ffs->add_option("--guid", options.guid, "the file's name")
      ->default_str(guids::KorrinFile.Text());
  options.ffs->add_option("--name", options.name, "its user-interface name (UTF-8)")
      ->default_str("Korrin");
  options.ffs->add_flag("--usb", options.usb,
                        "the USB build's file: name " + guids::KorrinUsbFile.Text() +
                            ", user-interface name KorrinUsb");
  options.ffs
      ->add_flag("--production", options.production,
                 "the production build's file: name " + guids::KorrinProductionFile.Text() +
                     ", user-interface name KorrinProduction")
      ->excludes("--usb");
  options.ffs->add_option("--file-version", options.fileVersion, "its version text")
      ->default_str(std::string(files::ProjectVersion()) + ", the project's");
  return command;
}

int RunFirmware(const FirmwareOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err) {
  const std::string me = std::string(tool) + " firmware ";
  struct Entry {
    CLI::App* command;
    int (*run)(const FirmwareOptions&, const std::string&, std::ostream&, std::ostream&);
  };
  const Entry entries[] = {{options.map, Map},
                           {options.insert, Insert},
                           {options.vars, Vars},
                           {options.var, Var},
                           {options.ffs, Ffs}};
  for (const Entry& entry : entries) {
    if (entry.command == nullptr || !entry.command->parsed()) {
      continue;
    }
    const std::string mine = me + entry.command->get_name() + ": ";
    try {
      return entry.run(options, mine, out, err);
    } catch (const FormatError& error) {
      err << mine << "refused: " << error.what() << "\n";
      return ExitBadInput;
    }
  }
  err << me << "expects map, insert, vars, var or ffs\n";
  return ExitBadInput;
}

} // namespace sim::commands
