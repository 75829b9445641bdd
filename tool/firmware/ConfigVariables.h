// The board's two configuration variables as a variable store takes them, and an input read
// whole for the firmware commands and the QEMU run.
#pragma once

#include "model/board/Board.h"
#include "tool/firmware/VariableStore.h"

#include <optional>
#include <string>
#include <vector>

namespace sim::firmware {

// Firmware images, stores and files are read whole, up to this size.
constexpr size_t InputBytesMax = 64u << 20;

// The bytes of `path`; a FormatError naming it when it cannot be read.
Bytes ReadFirmwareInput(const std::string& path);

// "Setup" and "SetupRecovery" as the board sets them up: those present to add, those absent to
// remove.
struct ConfigVariables {
  std::vector<StoreVariable> add;
  std::vector<std::string> remove;
};
ConfigVariables ConfigVariablesOf(const BoardConfig& board);

// The option byte a configuration variable holds, when it reaches that far.
std::optional<uint8_t> OptionByte(const StoreVariable& variable);

// A line for the summary: what each variable is ("Setup" 925 bytes, PnpSetting 4; no
// "SetupRecovery").
std::string DescribeVariables(const ConfigVariables& variables);

} // namespace sim::firmware
