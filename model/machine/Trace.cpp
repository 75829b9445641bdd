#include "model/machine/Trace.h"

#include <cstdio>
#include <utility>

namespace sim {

namespace {

// The address as trace files show it, or the register's name when `named` and the model has one.
std::string FormatLine(const Access& access, bool named) {
  if (access.kind == Access::Kind::Cpu) {
    return "cpu " + access.cpu;
  }
  const bool memory = access.space == Space::Memory;
  char where[40];
  if (named && access.name != nullptr) {
    std::snprintf(where, sizeof where, "%s", access.name);
  } else {
    std::snprintf(where, sizeof where, "0x%0*llX", memory ? 8 : 4,
                  static_cast<unsigned long long>(access.address));
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s %c%u %s 0x%0*llX", memory ? "mem" : "io",
                access.kind == Access::Kind::Read ? 'r' : 'w', access.width * 8, where,
                static_cast<int>(access.width * 2),
                static_cast<unsigned long long>(access.value & WidthMask(access.width)));
  return line;
}

std::vector<std::string> FormatLines(const std::vector<Access>& trace, bool named) {
  std::vector<std::string> lines;
  lines.reserve(trace.size());
  for (const Access& access : trace) {
    lines.push_back(FormatLine(access, named));
  }
  return lines;
}

} // namespace

std::string FormatAccess(const Access& access) {
  return FormatLine(access, false);
}

std::vector<std::string> FormatTrace(const std::vector<Access>& trace) {
  return FormatLines(trace, false);
}

std::string FormatNamedAccess(const Access& access) {
  return FormatLine(access, true);
}

std::vector<std::string> FormatNamedTrace(const std::vector<Access>& trace) {
  return FormatLines(trace, true);
}

void TraceLog::Record(Access access) {
  if (sink_ != nullptr) {
    sink_->Record(access);
  } else {
    held_.push_back(std::move(access));
  }
}

} // namespace sim
