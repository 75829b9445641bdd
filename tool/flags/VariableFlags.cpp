#include "tool/flags/VariableFlags.h"

#include "src/Driver/SetupVariable.h"
#include "tool/flags/Number.h"

namespace sim::flags {

namespace {

constexpr uint64_t ByteMax = 0xFF;
const char* const Group = "Variables";

CLI::Option* Layout(CLI::App& app, const char* name, std::string& layout, const char* help) {
  return app.add_option(name, layout, help)
      ->check(CLI::IsMember({"raw", "efivarfs"}))
      ->type_name("LAYOUT")
      ->default_str("raw")
      ->group(Group);
}

} // namespace

VariableFlags::VariableFlags(CLI::App& app, PathFlags& paths) {
  auto number = [&](const char* name, std::string& target, uint64_t max, const char* help) {
    return app.add_option(name, target, help)->check(NumberUpTo(max))->type_name("N")->group(Group);
  };
  CLI::Option* pnp = number("--pnp", setup_.pnp, ByteMax,
                            "PnpSetting in Setup, and in SetupRecovery unless --recovery-pnp or "
                            "--recovery FILE gives it")
                         ->default_str("3");
  CLI::Option* noSetup =
      app.add_flag("--no-setup", setup_.absent, "no \"Setup\" variable")->group(Group);
  CLI::Option* setupSize = number("--setup-size", setup_.size, files::VariableDataMax,
                                  "\"Setup\" is N bytes (a file is cut or padded with zeros)")
                               ->default_str("925");
  CLI::Option* setupFile =
      paths.AddInput(app, "--setup", setup_.file, "\"Setup\" holds the bytes of FILE")
          ->group(Group);
  CLI::Option* setupLayout =
      Layout(app, "--setup-layout", setup_.layout,
             "raw: the file is the data; efivarfs: 4 attribute bytes, then the data");
  CLI::Option* noRecovery =
      app.add_flag("--no-recovery", recovery_.absent, "no \"SetupRecovery\" variable")
          ->group(Group);
  CLI::Option* recoverySize = number("--recovery-size", recovery_.size, files::VariableDataMax,
                                     "\"SetupRecovery\" is N bytes")
                                  ->default_str("925");
  CLI::Option* recoveryFile =
      paths
          .AddInput(app, "--recovery", recovery_.file, "\"SetupRecovery\" holds the bytes of FILE")
          ->group(Group);
  CLI::Option* recoveryLayout =
      Layout(app, "--recovery-layout", recovery_.layout, "the same for --recovery's file");
  CLI::Option* recoveryPnp =
      number("--recovery-pnp", recovery_.pnp, ByteMax, "PnpSetting in SetupRecovery");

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
  setupLayout->needs(setupFile);
  recoveryLayout->needs(recoveryFile);
}

bool VariableFlags::ResolveOne(const Variable& flags, const char* flag, const char* name,
                               VariableSetup& variable, VariableSource& source,
                               std::vector<std::string>& hints, std::string& error) {
  variable.present = !flags.absent;
  if (!flags.size.empty()) {
    variable.size = static_cast<size_t>(NumberOf(flags.size));
  }
  if (flags.file.empty()) {
    return true;
  }
  source.file = flags.file;
  source.layout = files::ParseVariableLayout(flags.layout).value_or(files::VariableLayout::Raw);
  const std::optional<files::VariableFile> file =
      files::ReadVariableFile(flags.file, source.layout, error);
  if (!file) {
    error = std::string(flag) + ": " + error;
    return false;
  }
  if (file->attributes) {
    variable.attributes = *file->attributes;
  }
  const std::string doubt =
      files::LayoutDoubt(*file, source.layout, name, std::string(flag) + "-layout");
  if (!doubt.empty()) {
    hints.push_back(doubt);
  }
  variable.contents = file->data;
  return true;
}

bool VariableFlags::Resolve(Variables& variables, std::string& error) const {
  if (!setup_.pnp.empty() && setup_.absent && (recovery_.absent || !recovery_.file.empty())) {
    error =
        "--pnp sets no option byte: --no-setup, and SetupRecovery " +
        std::string(recovery_.absent ? "is absent (--no-recovery)" : "comes from --recovery FILE");
    return false;
  }
  if (!ResolveOne(setup_, "--setup", "Setup", variables.setup, variables.setupSource,
                  variables.hints, error) ||
      !ResolveOne(recovery_, "--recovery", "SetupRecovery", variables.recovery,
                  variables.recoverySource, variables.hints, error)) {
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
  variables.setup.pnp = pnpOf(setup_.pnp, variables.setup, "");
  variables.recovery.pnp =
      pnpOf(recovery_.pnp, variables.recovery, recovery_.file.empty() ? setup_.pnp : std::string());
  return true;
}

bool VariableFlags::ResolveNoting(BoardConfig& board, std::string_view me,
                                  std::ostream& err) const {
  Variables variables;
  if (std::string error; !Resolve(variables, error)) {
    err << me << error << "\n";
    return false;
  }
  for (const std::string& hint : variables.hints) {
    err << me << "note: " << hint << "\n";
  }
  board.setup = std::move(variables.setup);
  board.recovery = std::move(variables.recovery);
  return true;
}

} // namespace sim::flags
