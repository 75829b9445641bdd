#include "tool/firmware/ConfigVariables.h"

#include "src/Driver/SetupVariable.h"
#include "tool/files/InputFile.h"
#include "tool/firmware/Tree.h"

namespace sim::firmware {

Bytes ReadFirmwareInput(const std::string& path) {
  std::string error;
  const std::optional<std::string> bytes = files::ReadInputFile(path, InputBytesMax, error);
  // The reader's message is rethrown as the exception type used for malformed input, so callers
  // handle one kind of failure.
  if (!bytes) {
    throw FormatError(error);
  }
  return Bytes(bytes->begin(), bytes->end());
}

ConfigVariables ConfigVariablesOf(const BoardConfig& board) {
  ConfigVariables variables;
  auto take = [&](const char* name, const VariableSetup& setup) {
    if (!setup.present) {
      variables.remove.push_back(name);
      return;
    }
    StoreVariable variable;
    variable.name = name;
    variable.vendor = guids::ConfigVendor;
    variable.attributes = setup.attributes;
    variable.data = VariableData(setup);
    variables.add.push_back(std::move(variable));
  };
  take("Setup", board.setup);
  take("SetupRecovery", board.recovery);
  return variables;
}

std::optional<uint8_t> OptionByte(const StoreVariable& variable) {
  if (!(variable.vendor == guids::ConfigVendor) || variable.data.size() <= PnpSettingOffset) {
    return std::nullopt;
  }
  return variable.data[PnpSettingOffset];
}

std::string DescribeVariables(const ConfigVariables& variables) {
  std::string text;
  for (const StoreVariable& variable : variables.add) {
    text += (text.empty() ? "" : "; ") + std::string("\"") + variable.name + "\" " +
            std::to_string(variable.data.size()) + " bytes";
    if (const std::optional<uint8_t> pnp = OptionByte(variable)) {
      text += ", PnpSetting " + std::to_string(*pnp);
    }
  }
  for (const std::string& name : variables.remove) {
    text += (text.empty() ? "" : "; ") + std::string("no \"") + name + "\"";
  }
  return text;
}

} // namespace sim::firmware
