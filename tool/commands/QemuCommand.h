// `qemu [board flags] [--secure-boot]`: the driver's file put into OVMF's DXE volume (or taken
// from the cache of built firmware), the variables written, QEMU's q35 booted on them; the
// driver's serial text on stdout, what happened on stderr.
#pragma once

#include "tool/flags/PathFlags.h"
#include "tool/flags/VariableFlags.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct QemuOptions {
  std::string ffs;  // empty: the build's Korrin.ffs (KorrinUsb.ffs, KorrinProduction.ffs for
                    // the USB and production tools)
  std::string code; // empty: Debian's OVMF for the mode
  std::string vars;
  std::string serialLog;
  std::string accessLog; // the driver's accesses as QEMU logged them
  std::string keep;      // a folder for the built firmware and variables files
  std::string cache;     // the cache of built firmware; empty: the default folder
  bool noCache = false;
  std::string qemu = "qemu-system-x86_64";
  double timeout = 60;
  double linger = 0;
  bool secureBoot = false;
  flags::PathFlags paths;
  std::optional<flags::VariableFlags> variables;
};

CLI::App* AddQemuCommand(CLI::App& parent, QemuOptions& options);
// 0 the boot manager started after the driver ran (its text, or with none its accesses, seen);
// 1 neither came (not dispatched), or the machine ended otherwise (QEMU left, the time-out); 2 bad
// input (nothing booted); 3 the firmware reported the breakpoint trap (another exception: 1); 4 an
// output or the scratch folder could not be written. On SIGINT, SIGTERM or SIGHUP QEMU is ended
// and the scratch folder removed, then the tool goes by the signal (128 + its number where it
// is caught).
int RunQemuCommand(const QemuOptions& options, std::string_view tool, std::ostream& out,
                   std::ostream& err);

} // namespace sim::commands
