#include "tool/boot/Progress.h"

#include <cstdio>

namespace sim::tool {

namespace {

constexpr auto QuietFor = std::chrono::seconds(2);
constexpr auto Every = std::chrono::milliseconds(250);
constexpr uint64_t TicksPerClockLook = 4096;

} // namespace

Progress::Progress(std::ostream& err, std::string toolName, bool enabled)
    : err_(err), toolName_(std::move(toolName)), enabled_(enabled), start_(Clock::now()),
      next_(start_ + QuietFor) {}

Progress::~Progress() {
  Done();
}

void Progress::Tick() {
  ++ticks_;
  if (!enabled_ || ticks_ % TicksPerClockLook != 0) {
    return;
  }
  const Clock::time_point now = Clock::now();
  if (now < next_) {
    return;
  }
  next_ = now + Every;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char line[160];
  std::snprintf(line, sizeof line, "\r%s: booting, %.0f s, %llu operations so far",
                toolName_.c_str(), seconds, static_cast<unsigned long long>(ticks_));
  err_ << line << std::flush;
  shown_ = true;
}

void Progress::Done() {
  if (shown_) {
    err_ << "\r\033[K" << std::flush; // erase the line: the summary follows
    shown_ = false;
  }
}

} // namespace sim::tool
