// Every fault alone and the combinations that matter, run the same way on both tools' drivers
// (korrin-sim's, whose only output is the UART, and the USB build's) and both tables: the boot
// ends, every record is programmed (the register dump equals a healthy boot's of the same
// table), a healthy output carries every byte of the text, and the summary names exactly the
// outputs that went dead, in its text and its JSON.
//
// The boots run on ideal devices, which changes no fault's meaning: uart-stuck still never shows
// the holding register empty, timer-stuck still stops the PM timer, and the debug device's
// answers are the same; only the line's and the bus's pace goes, which the strict-device fault
// tests of each build cover.
#pragma once

#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace scenario {

struct FaultTableCase {
  const char* name;
  std::vector<std::string> faults;
  bool uartDies;
  bool usbDies; // in the USB build; the other build never uses the debug port
  // In the USB build, the messages (lines) the debug port loses at the start: a device error on
  // three passes ends its message's write, the next write starts again.
  size_t usbLostMessages = 0;
  // A standing NAK costs the first packet's full time-out (a million passes, each with the retry
  // delay) and silences the port on the first message, before any table is chosen: one table
  // shows all of it.
  bool oneTable = false;
  // Also run under the image's emulation (tests/imageusb). A standing STALL takes the path a
  // standing NAK's million passes already take there, at as many seconds again.
  bool underImage = true;
};

// A standing NAK or STALL is retried for the packet's whole time-out, never taken for delivered:
// in the USB build the first packet alone draws a million transactions.
inline bool RetriedToTheTimeOut(const FaultTableCase& c) {
  for (const std::string& fault : c.faults) {
    if (fault == "usb-nak" || fault == "usb-stall") {
      return true;
    }
  }
  return false;
}

inline void PrintTo(const FaultTableCase& c, std::ostream* os) {
  *os << c.name;
}

inline const std::vector<FaultTableCase>& FaultTable() {
  static const std::vector<FaultTableCase> cases = {
      {"UartStuck", {"uart-stuck"}, true, false},
      {"TimerStuck", {"timer-stuck"}, false, false},
      {"UsbNeverDone", {"usb-never-done"}, false, true},
      {"UsbError", {"usb-error"}, false, true},
      {"UsbNak", {"usb-nak"}, false, true, 0, true},
      // A halted endpoint is no delivery: retried as a NAK is, it loses nothing while it lasts
      // and silences the port when it stays.
      {"UsbStall", {"usb-stall"}, false, true, 0, true, false},
      {"UsbNakFirst", {"usb-nak-first=25"}, false, false},
      {"UsbStallFirst", {"usb-stall-first=25"}, false, false},
      {"UsbErrorFirst", {"usb-error-first=4"}, false, false, 1},
      {"UsbNakTimerStuck", {"usb-nak", "timer-stuck"}, false, true, 0, true},
      {"UsbNakFirstTimerStuck", {"usb-nak-first=25", "timer-stuck"}, false, false},
      {"UartStuckUsbError", {"uart-stuck", "usb-error"}, true, true},
      {"UartStuckUsbNeverDone", {"uart-stuck", "usb-never-done"}, true, true},
      {"UartStuckUsbErrorFirst", {"uart-stuck", "usb-error-first=6"}, true, false, 2},
      {"EveryDevice", {"uart-stuck", "timer-stuck", "usb-error"}, true, true},
  };
  return cases;
}

// The text without its first `lines` lines (CR LF each).
inline std::string WithoutFirstLines(const std::string& text, size_t lines) {
  size_t at = 0;
  for (size_t i = 0; i < lines && at != std::string::npos; ++i) {
    at = text.find("\r\n", at);
    at = at == std::string::npos ? at : at + 2;
  }
  return at == std::string::npos ? "" : text.substr(at);
}

struct TableRun {
  FileRun files;
  nlohmann::json summary;
};

inline TableRun RunForTable(const std::string& pnp, const std::vector<std::string>& faults) {
  const TempFile json("fault-table.json");
  std::vector<std::string> args = FaultArgs(faults);
  args.insert(args.end(), {"--ideal-devices", "--pnp", pnp, "--summary-json", json.Path()});
  TableRun run{RunCliWithFiles(args), {}};
  run.summary = nlohmann::json::parse(json.Read(), nullptr, false);
  return run;
}

inline const TableRun& HealthyRun(const std::string& pnp) {
  static std::map<std::string, TableRun> runs;
  auto found = runs.find(pnp);
  if (found == runs.end()) {
    found = runs.emplace(pnp, RunForTable(pnp, {})).first;
  }
  return found->second;
}

inline void CheckFaultTableCase(const FaultTableCase& c, const std::string& pnp, bool usbBuild) {
  const TableRun& healthy = HealthyRun(pnp);
  ASSERT_EQ(healthy.files.run.status, 0) << healthy.files.run.err;
  ASSERT_FALSE(healthy.files.dump.empty());
  const std::string& text = healthy.files.run.out;
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(healthy.files.usbOut, usbBuild ? text : "");

  const TableRun boot = RunForTable(pnp, c.faults);
  const std::string& err = boot.files.run.err;
  EXPECT_EQ(boot.files.run.status, 0) << err;
  EXPECT_TRUE(boot.files.dump == healthy.files.dump) << "final registers differ";
  EXPECT_EQ(boot.summary.value("records_programmed", -1),
            healthy.summary.value("records_programmed", -2));

  const bool usbDies = usbBuild && c.usbDies;
  EXPECT_TRUE(boot.files.run.out == (c.uartDies ? "" : text)) << "serial text";
  const std::string usbText =
      usbBuild && !c.usbDies ? WithoutFirstLines(text, c.usbLostMessages) : "";
  EXPECT_TRUE(boot.files.usbOut == usbText) << "debug-port text";

  std::vector<std::string> dead;
  if (c.uartDies) {
    dead.push_back("uart");
  }
  if (usbDies) {
    dead.push_back("usb");
  }
  ASSERT_FALSE(boot.summary.is_discarded()) << "summary JSON";
  if (usbBuild && RetriedToTheTimeOut(c)) {
    EXPECT_EQ(boot.summary.value("usb_transactions", 0), 1000000) << err;
  }
  EXPECT_EQ(boot.summary.at("dead_outputs"), nlohmann::json(dead)) << err;
  EXPECT_EQ(err.find("uart dead after") != std::string::npos, c.uartDies) << err;
  EXPECT_EQ(err.find("debug port dead after") != std::string::npos, usbDies) << err;
}

// A case on one table (the option byte given to --pnp).
struct FaultTableRun {
  FaultTableCase fault;
  std::string pnp;
};

inline void PrintTo(const FaultTableRun& run, std::ostream* os) {
  *os << run.fault.name << " --pnp " << run.pnp;
}

// Every case on A0A1 (--pnp 4) and Bx (--pnp 5), the one-table ones on Bx alone.
inline std::vector<FaultTableRun> FaultTableRuns() {
  std::vector<FaultTableRun> runs;
  for (const FaultTableCase& c : FaultTable()) {
    if (!c.oneTable) {
      runs.push_back({c, "4"});
    }
    runs.push_back({c, "5"});
  }
  return runs;
}

// The test name: the case, then the table.
inline std::string FaultTableName(const testing::TestParamInfo<FaultTableRun>& info) {
  return std::string(info.param.fault.name) + "Pnp" + info.param.pnp;
}

} // namespace scenario
