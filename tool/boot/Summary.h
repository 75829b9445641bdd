// The summary of a boot: a few lines for stderr, and the same facts as one JSON object.
#pragma once

#include "tool/boot/BootFacts.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace sim::tool {

// How many mismatched fields the text names one by one.
constexpr size_t MismatchesShown = 3;

std::string SummaryText(const BootFacts& facts, std::string_view toolName);

// Keys in snake case; `exitStatus` is the tool's own exit status for the run.
nlohmann::ordered_json SummaryJson(const BootFacts& facts, int exitStatus);

} // namespace sim::tool
