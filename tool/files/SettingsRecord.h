// The build settings record a driver carries (src/Include/BuildSettingsRecord.h): found in a built
// image's bytes, or taken from the driver linked into the tool, and written as the configure
// options that would build the same.
#pragma once

#include "src/Include/BuildSettingsRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::files {

// Every whole record in `bytes` (an image, or a volume holding several), in the order they stand:
// the signature, this version and this size, and the record inside the bytes.
std::vector<BuildSettingsRecord> FindSettingsRecords(std::string_view bytes);

// One line a setting, "KORRIN_NAME=VALUE\n", in the option's own name and form (numbers in
// hexadecimal with 0x, switches ON or OFF), so a line can go back on a configure command.
std::string SettingsText(const BuildSettingsRecord& record);

} // namespace sim::files
