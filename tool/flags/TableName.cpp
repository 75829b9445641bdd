#include "tool/flags/TableName.h"

#include "tool/tables/Tables.h"

#include <algorithm>
#include <cctype>

namespace sim::flags {

namespace {

bool IsBoth(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "both";
}

} // namespace

CLI::Validator TableName(bool both) {
  return CLI::Validator(
      [both](std::string& text) -> std::string {
        if (tables::ParseTableName(text) || (both && IsBoth(text))) {
          return {};
        }
        return "expected " + std::string(tables::TableNames()) + (both ? ", or both" : "") +
               ", not '" + text + "'";
      },
      "", "table");
}

} // namespace sim::flags
