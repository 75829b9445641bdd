#include "tool/flags/Number.h"

#include "tool/files/Numbers.h"

#include <charconv>
#include <cstdio>

namespace sim::flags {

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

CLI::Validator SecondsFrom(double min, double max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        double value = 0;
        const char* end = text.data() + text.size();
        const auto [at, status] = std::from_chars(text.data(), end, value);
        if (status == std::errc{} && at == end && value >= min && value <= max) {
          return {};
        }
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        return "'" + text + "' is not a number of seconds from " + range;
      },
      "", "seconds");
}

uint64_t NumberOf(const std::string& text) {
  return files::ParseNumber(text, ~uint64_t{0}).value_or(0); // checked at the parse
}

} // namespace sim::flags
