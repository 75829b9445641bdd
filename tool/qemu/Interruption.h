// SIGINT, SIGTERM and SIGHUP while a QEMU run is on: caught, so that the run ends QEMU and the
// command removes its scratch folder before the tool leaves. A run polls the descriptor, which
// turns readable once a signal has come; work that cannot poll (building the firmware) asks
// between its steps.
#pragma once

#include <string>

namespace sim::qemu {

class Interruption {
public:
  // Catches the three signals until destroyed, then puts back what was there. One at a time.
  Interruption();
  ~Interruption();
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  int Descriptor() const;
  int Signal() const; // 0 while none has come
  bool Interrupted() const { return Signal() != 0; }
};

// "SIGTERM", for messages.
std::string SignalName(int signal);

// The exit status a command interrupted by `signal` returns: 128 + its number, as shells say.
constexpr int InterruptedStatus(int signal) {
  return 128 + signal;
}

} // namespace sim::qemu
