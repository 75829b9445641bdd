// One boot of QEMU's q35 machine on a firmware image and variables file, its serial line read as
// it comes: the bytes before the firmware's next words (the boot manager clearing its console or
// naming a boot option, an exception report) are the driver's text, handed on as they arrive;
// the run ends there, when QEMU leaves, at the time-out, or when the stop descriptor turns
// readable (a signal to the tool). QEMU is ended with the run, and dies with the tool should the
// tool be killed outright.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::qemu {

struct QemuRunPlan {
  std::string qemu = "qemu-system-x86_64"; // a path, or a name looked up on PATH
  std::string code;                        // the firmware image, read-only flash
  std::string vars;        // the variables file, writable flash (the run changes it)
  bool secureBoot = false; // SMM on, the variable flash secure
  double timeoutSeconds = 60;
  double afterTrapSeconds = 0.5; // the exception report's rest, for the log
  double lingerSeconds = 0;      // the firmware's text after the stop, for the log
  std::string accessLog;         // non-empty: QEMU logs the accesses nothing decodes here
  int stopDescriptor = -1;       // readable: end the run now
};

enum class QemuEnd { BootManager, Exception, Exited, TimedOut, Interrupted, NotStarted };

struct QemuOutcome {
  QemuEnd end = QemuEnd::NotStarted;
  std::string error;    // why QEMU did not start, or what it said on leaving
  std::string serial;   // every byte the serial line carried
  size_t textBytes = 0; // the leading bytes that came before the firmware's
  bool driverSeen = false;
  std::string exception; // the exception line, when one was reported
  bool breakpoint = false;
  double firstTextSeconds = -1;
  double endSeconds = 0;
  int qemuStatus = -1; // its exit status, when it left by itself
};

// The driver's start line, which tells it was dispatched.
constexpr std::string_view DriverStartLine = "Config PnpSetting Start !!!";

std::vector<std::string> QemuArguments(const QemuRunPlan& plan);

// The program a name runs: itself when it has a '/', else the first executable of that name on
// PATH; none when there is no such program.
std::optional<std::string> FindProgram(const std::string& name);

// Runs the machine; `text` gets the driver's bytes as they arrive.
QemuOutcome RunQemu(const QemuRunPlan& plan, const std::function<void(std::string_view)>& text);

} // namespace sim::qemu
