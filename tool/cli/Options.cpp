#include "tool/cli/Options.h"

#include "model/board/Faults.h"
#include "src/Driver/SetupVariable.h"
#include "tool/files/InputFile.h"
#include "tool/files/Numbers.h"
#include "tool/files/RegisterFile.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sim::tool {

namespace {

// Variables larger than this are refused: the model holds them in memory.
constexpr uint64_t VariableSizeMax = 0x100000;
constexpr size_t EfivarfsHeaderBytes = 4;
constexpr uint64_t ByteMax = 0xFF;
constexpr uint64_t UsbTransactionNsMax = 1000000000; // a second

// Accepts or refuses the text without changing it; to CLI11 an empty result means valid. NumberOf
// parses the same text again when the flags are resolved.
CLI::Validator NumberUpTo(uint64_t max) {
  return CLI::Validator(
      [max](std::string& text) -> std::string {
        if (files::ParseNumber(text, max)) {
          return {};
        }
        return "'" + text + "' is not a number from 0 to " + std::to_string(max);
      },
      "", "number");
}

// Non-volatile, boot-service, runtime, hardware-error record, the two authenticated writes and
// append: the attribute bits a variable may have. Boot-service access is always among them.
constexpr uint32_t AttributeBits = 0x7F;
constexpr uint32_t BootServiceAccess = 0x02;

// Both halves are needed: 0x07 passes, 0x80 fails for a bit outside the mask, and 0x00 or 0x01
// fails for lack of boot-service access.
bool PlausibleAttributes(uint32_t attributes) {
  return (attributes & ~AttributeBits) == 0 && (attributes & BootServiceAccess) != 0;
}

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The lower revision ID of each stepping's pair (SocSteppingOf's table).
uint8_t SteppingRevision(std::string name) {
  // The parser takes names in either case, and "other" is listed in lower case there but in upper
  // case below. The cast to unsigned char is needed because toupper is undefined for negative
  // values.
  for (char& c : name) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  constexpr std::pair<std::string_view, uint8_t> Steppings[] = {
      {"A0", 0x01}, {"A1", 0x03}, {"B0", 0x05}, {"B1", 0x07},
      {"B2", 0x09}, {"B3", 0x0B}, {"B4", 0x0D}, {"OTHER", 0x0F}};
  for (const auto& [stepping, revision] : Steppings) {
    if (name == stepping) {
      return revision;
    }
  }
  return 0x05; // validated by the parse
}

// The range is the option's business, so any 64-bit value is let through here. Empty text would
// give 0, the same as a given 0, so callers test for empty first.
uint64_t NumberOf(const std::string& text) {
  return files::ParseNumber(text, ~uint64_t{0}).value_or(0); // validated by the parse
}

void Optional(const std::string& text, std::optional<std::string>& out) {
  if (!text.empty()) {
    out = text;
  }
}

} // namespace

BootFlags::BootFlags(CLI::App& app) {
  const std::string setupGroup = "Board";
  auto number = [&](const char* name, std::string& target, uint64_t max, const char* help) {
    return app.add_option(name, target, help)
        ->check(NumberUpTo(max))
        ->type_name("N")
        ->group(setupGroup);
  };
  auto* pnp = number("--pnp", pnp_, ByteMax,
                     "PnpSetting in Setup, and in SetupRecovery unless --recovery-pnp or "
                     "--recovery FILE gives it")
                  ->default_str("3");
  auto* revision =
      number("--revision", revision_, ByteMax, "LPC bridge revision ID")->default_str("0x05");
  auto* stepping =
      app.add_option("--stepping", stepping_,
                     "the revision ID of a stepping: A0 (0x01), A1 (0x03), B0 (0x05), B1 (0x07), "
                     "B2 (0x09), B3 (0x0B), B4 (0x0D), other (0x0F)")
          ->check(
              CLI::IsMember({"A0", "A1", "B0", "B1", "B2", "B3", "B4", "other"}, CLI::ignore_case))
          ->type_name("NAME")
          ->group(setupGroup);
  revision->excludes(stepping);
  auto* noSetup =
      app.add_flag("--no-setup", setup_.absent, "no \"Setup\" variable")->group(setupGroup);
  auto* setupSize = number("--setup-size", setup_.size, VariableSizeMax,
                           "\"Setup\" is N bytes (a file is cut or padded with zeros)");
  setupSize->default_str("925");
  auto* setupFile = app.add_option("--setup", setup_.file, "\"Setup\" holds the bytes of FILE")
                        ->type_name("FILE")
                        ->group(setupGroup);
  auto* setupLayout =
      app.add_option("--setup-layout", setup_.layout,
                     "raw: the file is the data; efivarfs: 4 attribute bytes, then the data")
          ->check(CLI::IsMember({"raw", "efivarfs"}))
          ->type_name("LAYOUT")
          ->default_str("raw")
          ->group(setupGroup);
  auto* noRecovery =
      app.add_flag("--no-recovery", recovery_.absent, "no \"SetupRecovery\" variable")
          ->group(setupGroup);
  auto* recoverySize =
      number("--recovery-size", recovery_.size, VariableSizeMax, "\"SetupRecovery\" is N bytes");
  recoverySize->default_str("925");
  auto* recoveryFile =
      app.add_option("--recovery", recovery_.file, "\"SetupRecovery\" holds the bytes of FILE")
          ->type_name("FILE")
          ->group(setupGroup);
  auto* recoveryLayout =
      app.add_option("--recovery-layout", recovery_.layout, "the same for --recovery's file")
          ->check(CLI::IsMember({"raw", "efivarfs"}))
          ->type_name("LAYOUT")
          ->default_str("raw")
          ->group(setupGroup);
  auto* recoveryPnp =
      number("--recovery-pnp", recovery_.pnp, ByteMax, "PnpSetting in SetupRecovery");
  app.add_option("--registers", registerFiles_,
                 "initial sideband registers, lines PORT OFFSET VALUE; repeatable")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->group(setupGroup);
  app.add_option("--board", board_, "default, or q35: what QEMU's q35 under OVMF answers")
      ->check(CLI::IsMember({"default", "q35"}))
      ->type_name("KIND")
      ->default_str("default")
      ->group(setupGroup);
  app.add_option("--fault", faults_, "a broken device, repeatable (see below)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->group(setupGroup);

  app.add_flag("--ideal-devices", idealDevices_,
               "devices take no time of their own (the UART's line, the USB bus)")
      ->group(setupGroup);
  app.add_option("--bus", bus_,
                 "what an access costs: lpc (a port access 1 us) or fast (a port access 100 ns)")
      ->check(CLI::IsMember({"lpc", "fast"}))
      ->type_name("KIND")
      ->default_str("lpc")
      ->group(setupGroup);
  number("--usb-transaction-ns", usbTransactionNs_, UsbTransactionNsMax,
         "every debug-port transaction takes N ns on the bus (0: its wire time, about 1 us)")
      ->default_str("0");
  number("--pm-timer-start", pmTimerStart_, sim::AcpiPmTimer::CounterMask,
         "the PM timer's 24-bit counter at power-on")
      ->default_str("0");
  number("--firmware-revision", firmwareRevision_, UINT32_MAX, "the system table header's revision")
      ->default_str("0x00020046");
  number("--ehci-base", ehciBase_, UINT32_MAX, "the EHCI controller's memory base")
      ->default_str("0x90000000");
  number("--usb-block-offset", usbBlockOffset_, UINT16_MAX,
         "the debug-port block's offset from the memory base, as the handle holds it (the block "
         "is where the 32-bit sum lands)")
      ->default_str("0xA0");

  const std::string outputGroup = "Outputs (- is standard output)";
  auto output = [&](const char* name, std::string& target, const char* help) {
    CLI::Option* option = app.add_option(name, target, help)->type_name("FILE")->group(outputGroup);
    paths_.push_back({option, &target});
  };
  output("-o,--output", output_, "the bytes the UART sent (default: stdout)");
  output("--dump", dump_, "final registers the run touched or --registers named");
  output("--trace", trace_, "every access in order, one per line, written as it happens");
  output("--usb-out", usbOut_,
         "the bytes the debug device accepted, in order (empty with korrin-sim)");
  output("--summary-json", summaryJson_, "the summary as one JSON object");
  CLI::Option* image =
      app.add_option("--image", image_,
                     "boot this built image (Korrin.efi, KorrinUsb.efi) under CPU emulation in "
                     "place of the tool's own build")
          ->type_name("FILE")
          ->group("Driver");
  paths_.push_back({image, &image_});
  app.add_option("--run-limit", runLimit_,
                 "with --image: the guest blocks the image may run before the boot is ended as "
                 "hung (counted, so a busy machine ends it where an idle one does)")
      ->check(NumberUpTo(~uint64_t{0}))
      ->type_name("N")
      ->default_str(std::to_string(image::DefaultRunLimit))
      ->needs(image)
      ->group("Driver");
  CLI::Option* blocks =
      app.add_option("--image-blocks", imageBlocks_,
                     "with --image: the image's basic blocks, one a line, each with whether the "
                     "boot ran it")
          ->type_name("FILE")
          ->needs(image)
          ->group(outputGroup);
  paths_.push_back({blocks, &imageBlocks_});
  app.add_flag("--strict", strict_,
               "exit 5 when a field reads back different from the value written, when no "
               "console text survived to tell, or when a device model saw a driver fault")
      ->group(outputGroup);

  // Each pair below asks for a variable that is there and one that is not. --pnp is not one:
  // without "Setup" it still sets SetupRecovery's option byte.
  for (CLI::Option* option : {setupSize, setupFile, setupLayout}) {
    noSetup->excludes(option);
  }
  for (CLI::Option* option : {recoverySize, recoveryFile, recoveryLayout, recoveryPnp}) {
    noRecovery->excludes(option);
  }
  // A file holds its own option byte: a second one given beside it would be a guess.
  pnp->excludes(setupFile);
  recoveryPnp->excludes(recoveryFile);
  paths_.push_back({setupFile, &setup_.file});
  paths_.push_back({recoveryFile, &recovery_.file});
  setupLayout->needs(setupFile);
  recoveryLayout->needs(recoveryFile);
}

// Fills one variable from its flags; `name` is the file's flag, "--setup" or "--recovery", and
// starts the error messages. Without a file, the contents stay unset and only presence and size
// are taken. With a file, the size is still stored apart from the contents, which are kept whole
// here. The attributes change only for an efivarfs file.
bool BootFlags::ResolveVariable(const Variable& flags, const char* name, VariableSource& source,
                                VariableSetup& variable, std::vector<std::string>& hints,
                                std::string& error) const {
  variable.present = !flags.absent;
  if (!flags.size.empty()) {
    variable.size = static_cast<size_t>(NumberOf(flags.size));
  }
  if (flags.file.empty()) {
    return true;
  }
  source.file = flags.file;
  source.layout = flags.layout == "efivarfs" ? VariableLayout::Efivarfs : VariableLayout::Raw;
  const bool efivarfs = source.layout == VariableLayout::Efivarfs;
  // The header is added to the limit so that the data alone may reach VariableSizeMax in either
  // layout.
  auto bytes = files::ReadInputFile(flags.file,
                                    VariableSizeMax + (efivarfs ? EfivarfsHeaderBytes : 0), error);
  if (!bytes) {
    error = std::string(name) + ": " + error;
    return false;
  }
  size_t start = 0;
  if (efivarfs) {
    if (bytes->size() < EfivarfsHeaderBytes) {
      error = std::string(name) + ": '" + flags.file + "' is " + std::to_string(bytes->size()) +
              " bytes, too short for the efivarfs layout (4 attribute bytes, then the data)";
      return false;
    }
    variable.attributes = 0;
    for (size_t i = 0; i < EfivarfsHeaderBytes; ++i) {
      // Little-endian: the bytes 07 00 00 00 give 0x00000007. The step through uint8_t keeps a
      // char of 0x80 or above from being sign-extended over the higher bits.
      variable.attributes |= static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[i])) << (8 * i);
    }
    start = EfivarfsHeaderBytes;
    // A raw copy read as efivarfs: its first data bytes (zeros, most often) taken for the
    // attributes, and the data 4 bytes short.
    const size_t dataBytes = bytes->size() - EfivarfsHeaderBytes;
    std::string why;
    // Odd attributes or an odd length lead to a hint, not an error, since the file may really hold
    // such a variable; the contents are used as read.
    if (!PlausibleAttributes(variable.attributes)) {
      why = "attributes " + Hex8(variable.attributes) + ", which no variable has";
    }
    // A raw copy of SetupVariableSize bytes loses its first 4 to the header, so data exactly that
    // much short is a sign of the wrong layout. Both reasons can hold, and are then joined with
    // "and".
    if (dataBytes + EfivarfsHeaderBytes == SetupVariableSize) {
      why += (why.empty() ? "" : ", and ") + std::to_string(dataBytes) + " bytes, 4 short of " +
             std::to_string(SetupVariableSize);
    }
    if (!why.empty()) {
      const std::string variableName = std::string(name) == "--setup" ? "Setup" : "SetupRecovery";
      hints.push_back(variableName + " read as efivarfs has " + why + ": a raw copy? " +
                      std::string(name) + "-layout raw reads that layout");
    }
  }
  variable.contents =
      std::vector<uint8_t>(bytes->begin() + static_cast<ptrdiff_t>(start), bytes->end());
  return true;
}

bool BootFlags::Resolve(Options& options, std::string& error) const {
  BoardConfig& board = options.board;
  board.kind = board_ == "q35" ? BoardKind::Q35 : BoardKind::Default;
  if (!revision_.empty()) {
    board.revision = static_cast<uint8_t>(NumberOf(revision_));
  }
  if (!stepping_.empty()) {
    board.revision = SteppingRevision(stepping_);
  }
  // q35 has nothing of the SoC: a revision or a register state given for it would change nothing.
  if (board.kind == BoardKind::Q35) {
    const char* flag = !revision_.empty()        ? "--revision"
                       : !stepping_.empty()      ? "--stepping"
                       : !registerFiles_.empty() ? "--registers"
                                                 : nullptr;
    if (flag != nullptr) {
      error = std::string(flag) +
              " sets what --board q35 has not: its configuration window reads " +
              "zeros, revision and sideband registers alike";
      return false;
    }
  }
  if (!pnp_.empty() && setup_.absent && (recovery_.absent || !recovery_.file.empty())) {
    error =
        "--pnp sets no option byte: --no-setup, and SetupRecovery " +
        std::string(recovery_.absent ? "is absent (--no-recovery)" : "comes from --recovery FILE");
    return false;
  }
  std::string stdinFlag;
  auto input = [&](const char* flag, const std::string& path) {
    if (path.empty()) {
      return true;
    }
    if (path == "-" && !stdinFlag.empty()) {
      error = stdinFlag + " and " + flag + " both read standard input";
      return false;
    }
    if (path == "-") {
      stdinFlag = flag;
    }
    options.inputs.push_back({flag, path});
    return true;
  };
  if (!input("--setup", setup_.file) || !input("--recovery", recovery_.file)) {
    return false;
  }
  for (const std::string& path : registerFiles_) {
    if (!input("--registers", path)) {
      return false;
    }
  }
  if (!image_.empty() && !input("--image", image_)) {
    return false;
  }
  if (!ResolveVariable(setup_, "--setup", options.setupSource, board.setup, options.layoutHints,
                       error) ||
      !ResolveVariable(recovery_, "--recovery", options.recoverySource, board.recovery,
                       options.layoutHints, error)) {
    return false;
  }
  // The option byte: given, else a file's own byte stands, else automatic selection.
  auto pnpOf = [](const std::string& given, const VariableSetup& variable,
                  const std::string& fallback) -> std::optional<uint8_t> {
    const std::string& text = given.empty() ? fallback : given;
    if (!text.empty()) {
      return static_cast<uint8_t>(NumberOf(text));
    }
    if (variable.contents.has_value()) {
      return std::nullopt;
    }
    return PnpSettingAuto;
  };
  board.setup.pnp = pnpOf(pnp_, board.setup, "");
  board.recovery.pnp =
      pnpOf(recovery_.pnp, board.recovery, recovery_.file.empty() ? pnp_ : std::string());

  for (const auto& [option, value] : paths_) {
    if (option->count() != 0 && value->empty()) {
      error = option->get_name() + ": the path is empty";
      return false;
    }
  }
  const auto lines = files::ReadRegisterFiles(registerFiles_, error);
  if (!lines) {
    error = "--registers: " + error;
    return false;
  }
  for (const files::RegisterLine& line : *lines) {
    board.registers.push_back(line.record);
    options.namedRegisters.push_back(line.record);
  }
  for (const std::string& fault : faults_) {
    if (!ParseFault(fault, board, error)) {
      error = "--fault: " + error;
      return false;
    }
  }
  board.idealDevices = idealDevices_;
  board.accessCosts = bus_ == "fast" ? FastBusCosts : LpcBusCosts;
  auto set = [](const std::string& text, auto& target) {
    if (!text.empty()) {
      target = static_cast<std::remove_reference_t<decltype(target)>>(NumberOf(text));
    }
  };
  set(usbTransactionNs_, board.usbTransactionNs);
  set(pmTimerStart_, board.pmTimerStart);
  set(firmwareRevision_, board.firmware.headerRevision);
  set(ehciBase_, board.ehciMemoryBase);
  set(usbBlockOffset_, board.usbBlockOffset);

  Optional(output_, options.outputFile);
  Optional(dump_, options.dumpFile);
  Optional(trace_, options.traceFile);
  Optional(usbOut_, options.usbOutFile);
  Optional(summaryJson_, options.summaryJsonFile);
  Optional(image_, options.imageFile);
  Optional(imageBlocks_, options.imageBlocksFile);
  set(runLimit_, options.imageRunLimit);
  options.strict = strict_;
  return true;
}

} // namespace sim::tool
