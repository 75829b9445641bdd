// Numbers as users type them: decimal, or hexadecimal with 0x.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::files {

// The value when `text` is a whole number no larger than `max`.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max);

} // namespace sim::files
