// printf-style formatting into a std::string, for the tools' fixed-layout report lines.
#pragma once

#include <cstdio>
#include <string>

namespace sim::tables {

template <typename... Args> std::string Printf(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

} // namespace sim::tables
