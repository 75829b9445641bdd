// A progress line on a terminal for a boot that runs longer than a couple of seconds; nothing
// otherwise, so logs and pipes never see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace sim::tool {

class Progress {
public:
  Progress(std::ostream& err, std::string toolName, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Cheap enough to call for every access.
  void Tick();
  // Clears the line, if one was shown.
  void Done();

private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  std::string toolName_;
  bool enabled_;
  bool shown_ = false;
  uint64_t ticks_ = 0;
  Clock::time_point start_;
  Clock::time_point next_;
};

} // namespace sim::tool
