#include "tool/qemu/FirmwarePair.h"

#include "tool/firmware/Bytes.h"
#include "tool/firmware/ConfigVariables.h"
#include "tool/firmware/Tree.h"
#include "tool/firmware/VariableStore.h"

#include <bit>
#include <filesystem>
#include <set>

namespace sim::qemu {

namespace fs = std::filesystem;
using firmware::Hex;

std::optional<std::string> MismatchedVariables(const std::string& codePath, size_t codeBytes,
                                               const std::string& varsPath, size_t varsBytes,
                                               const std::vector<std::string>& folders) {
  if (std::has_single_bit(codeBytes + varsBytes)) {
    return std::nullopt;
  }
  const size_t wanted = std::bit_ceil(codeBytes) - codeBytes;
  std::string message = varsPath + " (" + Hex(varsBytes) + " bytes) does not belong to " +
                        codePath + " (" + Hex(codeBytes) + " bytes): together they fill " +
                        Hex(codeBytes + varsBytes) +
                        " bytes, no flash of a power-of-two size, so the firmware would not find "
                        "its variables; its variables file is " +
                        Hex(wanted) + " bytes";
  std::set<std::string> fitting;
  for (const std::string& folder : folders) {
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
      if (!entry.is_regular_file(failed) || entry.file_size(failed) != wanted) {
        continue;
      }
      try {
        firmware::ReadVariableStore(firmware::ReadFirmwareInput(entry.path().string()));
        fitting.insert(entry.path().string());
      } catch (const firmware::FormatError&) {
        // not a variables file
      }
    }
  }
  if (!fitting.empty()) {
    message += ", such as";
    for (const std::string& path : fitting) {
      message += " " + path;
    }
  }
  return message;
}

} // namespace sim::qemu
