#include "tool/commands/FirmwareCommand.h"

#include "model/image/PeImage.h"
#include "tool/commands/ExitStatus.h"
#include "tool/commands/Stdout.h"
#include "tool/files/ProjectVersion.h"
#include "tool/files/VariableFile.h"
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

// The command's files, with the one output it writes: -o, or with --in-place the input named
// `inputFlag`, replaced whole once complete. Null, with the message on `err`, when neither or
// both are given, or the files break a rule.
files::Output* OpenOutput(const FirmwareOptions& options, files::CommandFiles& io,
                          const std::string& inputFlag, const std::string& me, std::ostream& err) {
  options.paths.AddTo(io);
  std::string error;
  files::Output* output = io.OutputOrInPlace(options.inPlace, inputFlag, error);
  if (output == nullptr) {
    err << me << error << "\n";
    return nullptr;
  }
  return io.Open(me, err) ? output : nullptr;
}

// Writes `bytes` to the output and commits every file; the note then names where they went.
bool WriteOutput(files::CommandFiles& io, files::Output& output, const Bytes& bytes,
                 const std::string& me, std::ostream& err) {
  output.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return io.CommitAll(me, err);
}

// The command's closing line: on stdout, unless an output took it.
int Note(files::CommandFiles& io, const std::string& text, const std::string& me, std::ostream& out,
         std::ostream& err) {
  if (io.StdoutTaken()) {
    err << me << text << "\n";
    return ExitOk;
  }
  out << me << text << "\n";
  return StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

std::string FileLine(const Node& file) {
  return file.guid.Text() + ", " + FileTypeName(file.type) +
         (file.name.empty() ? std::string() : " \"" + file.name + "\"") + ", " + Hex(file.size) +
         " bytes";
}

// A damaged image is mapped as far as it reads, each damaged part marked; it exits 1.
int Map(const FirmwareOptions& options, const std::string& me, std::ostream& out,
        std::ostream& err) {
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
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
  files::CommandFiles io(out);
  files::Output* output = OpenOutput(options, io, "IMAGE", me, err);
  if (output == nullptr) {
    return ExitBadInput;
  }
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
  if (!WriteOutput(io, *output, done.image, me, err)) {
    return ExitOutputFailed;
  }
  std::string text = options.file + " (" + FileLine(parsed) + ") " +
                     (done.replaced ? "replaces the file of its name" : "put") +
                     " in the DXE volume at " + Hex(done.fileOffset);
  if (done.padBytes != 0) {
    text += " after a " + Hex(done.padBytes) + "-byte pad file";
  }
  if (done.imageOffset) {
    text +=
        "; its image at " + Hex(*done.imageOffset) +
        (*done.imageOffset % ImageAlignment == 0 ? " (32-byte aligned)" : " (not 32-byte aligned)");
  }
  text += "; " + Hex(done.freeBytes) + " bytes left free there";
  if (done.compressedBefore != 0) {
    text += "; compressed section " + Hex(done.compressedBefore) + " -> " +
            Hex(done.compressedAfter) + " bytes";
  }
  return Note(io, text + "; read back whole; written to " + output->Where(), me, out, err);
}

int Vars(const FirmwareOptions& options, const std::string& me, std::ostream& out,
         std::ostream& err) {
  files::CommandFiles io(out);
  files::Output* output = OpenOutput(options, io, "STORE", me, err);
  if (output == nullptr) {
    return ExitBadInput;
  }
  BoardConfig board;
  if (!options.variables->ResolveNoting(board, me, err)) {
    return ExitBadInput;
  }
  const Bytes store = ReadFirmwareInput(options.input);
  const ConfigVariables variables = ConfigVariablesOf(board);
  const Bytes written = WriteVariables(store, guids::ConfigVendor, variables.remove, variables.add);
  if (!WriteOutput(io, *output, written, me, err)) {
    return ExitOutputFailed;
  }
  return Note(io,
              DescribeVariables(variables) + " (vendor " + guids::ConfigVendor.Text() +
                  "); read back whole; written to " + output->Where(),
              me, out, err);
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
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  files::Output* output = io.Find("-o");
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
  if (output != nullptr) {
    const files::VariableLayout layout =
        files::ParseVariableLayout(options.layout).value_or(files::VariableLayout::Raw);
    output->Write(files::VariableFileBytes({found->data, found->attributes}, layout));
    if (!io.CommitAll(me, err)) {
      return ExitOutputFailed;
    }
    line += "; " +
            std::string(layout == files::VariableLayout::Efivarfs ? "its attributes and data"
                                                                  : "its data") +
            " written to " + output->Where();
  }
  (io.StdoutTaken() ? err : out) << line << "\n";
  return io.StdoutTaken() || StdoutWritten(out, me, err) ? ExitOk : ExitOutputFailed;
}

int Ffs(const FirmwareOptions& options, const std::string& me, std::ostream& out,
        std::ostream& err) {
  files::CommandFiles io(out);
  options.paths.AddTo(io);
  if (!io.Open(me, err)) {
    return ExitBadInput;
  }
  files::Output& output = *io.Find("-o");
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
  if (!WriteOutput(io, output, file, me, err)) {
    return ExitOutputFailed;
  }
  return Note(io, FileLine(parsed) + ", written to " + output.Where(), me, out, err);
}

} // namespace

CLI::App* AddFirmwareCommand(CLI::App& parent, FirmwareOptions& options) {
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
  options.paths.AddInput(*options.map, "IMAGE", options.input, "the firmware image")->required();

  options.insert = command->add_subcommand(
      "insert", "Put a file (.ffs) into the image's DXE volume, or replace the one of its name");
  options.paths.AddInput(*options.insert, "IMAGE", options.input, "the firmware image")->required();
  options.paths.AddInput(*options.insert, "FILE", options.file, "the file to insert (.ffs)")
      ->required();
  options.paths.AddOutput(*options.insert, "-o,--output", options.output, "the image to write");
  options.insert->add_flag("--in-place", options.inPlace, "replace IMAGE itself, once complete");

  options.vars = command->add_subcommand(
      "vars", "Write \"Setup\" and \"SetupRecovery\" into a copy of a variables file");
  options.paths
      .AddInput(*options.vars, "STORE", options.input, "the variables file (OVMF_VARS_4M.fd, say)")
      ->required();
  options.paths.AddOutput(*options.vars, "-o,--output", options.output,
                          "the variables file to write");
  options.vars->add_flag("--in-place", options.inPlace, "replace STORE itself, once complete");
  options.variables.emplace(*options.vars, options.paths);

  options.var = command->add_subcommand(
      "var", "Read a variable out of a variables file: what it is, or its bytes to a file");
  options.paths.AddInput(*options.var, "STORE", options.input, "the variables file")->required();
  options.var->add_option("NAME", options.variable, "the variable")->default_str("Setup");
  options.var->add_option("--vendor", options.vendor, "its vendor GUID")
      ->default_str(guids::ConfigVendor.Text());
  options.paths.AddOutput(*options.var, "-o,--output", options.output,
                          "the file for its bytes, - for stdout");
  options.var
      ->add_option("--layout", options.layout,
                   "raw: the data; efivarfs: 4 attribute bytes, then the data (as --setup-layout)")
      ->check(CLI::IsMember({"raw", "efivarfs"}))
      ->type_name("LAYOUT");

  options.ffs =
      command->add_subcommand("ffs", "Build the driver's file (.ffs) from its image (Korrin.efi)");
  options.paths.AddInput(*options.ffs, "IMAGE", options.input, "the driver's PE32+ image")
      ->required();
  options.paths.AddOutput(*options.ffs, "-o,--output", options.output, "the .ffs to write")
      ->required();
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
