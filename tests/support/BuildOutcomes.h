// Boots that hold one driver build to another: the same board cases, each reduced to one line
// with the state the boot leaves (every sideband register, the touched keys, the ACPI base, the
// UART's line control and divisor, and the mailbox's read and write commands, digested), how it
// ended, what it printed and its model time. A
// program linked with one build prints the lines; a test linked with another boots the same cases
// and compares.
#pragma once

#include "model/board/Boot.h"
#include "tests/support/FaultTable.h"
#include "tool/flags/FaultRows.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {

struct OutcomeCase {
  std::string name;
  sim::BoardConfig board;
  std::vector<std::string> args; // the same board as korrin-sim's flags
};

// Both revision IDs of each stepping, and 0, 15 and 255 for the code the rest share.
constexpr uint8_t kSteppingRevisions[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                          0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x00, 0x0F, 0xFF};

// Every option byte at each stepping, then every fault-table case on both tables; ideal devices,
// as the sweep and the fault table run.
inline std::vector<OutcomeCase> OutcomeCases() {
  std::vector<OutcomeCase> cases;
  for (const uint8_t revision : kSteppingRevisions) {
    for (unsigned pnp = 0; pnp < 256; ++pnp) {
      OutcomeCase c{"pnp=" + std::to_string(pnp) + ",revision=" + std::to_string(revision),
                    {},
                    {"--ideal-devices", "--pnp", std::to_string(pnp), "--revision",
                     std::to_string(revision)}};
      c.board.idealDevices = true;
      c.board.setup.pnp = static_cast<uint8_t>(pnp);
      c.board.revision = revision;
      cases.push_back(std::move(c));
    }
  }
  for (const FaultTableRun& run : FaultTableRuns()) {
    OutcomeCase c{std::string("fault=") + run.fault.name + ",pnp=" + run.pnp,
                  {},
                  {"--ideal-devices", "--pnp", run.pnp}};
    c.board.idealDevices = true;
    c.board.setup.pnp = static_cast<uint8_t>(std::stoi(run.pnp));
    for (const std::string& fault : run.fault.faults) {
      c.args.insert(c.args.end(), {"--fault", fault});
      std::string error;
      if (!sim::flags::ParseFault(fault, c.board.faults, error)) {
        c.name += ",unparsed=" + fault;
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

struct Outcome {
  std::string name;
  uint64_t state = 0; // digest of the state the boot leaves
  size_t touched = 0;
  bool trapped = false;
  uint64_t status = 0;
  uint64_t printed = 0; // bytes the UART sent and the debug device accepted
  uint64_t timeNs = 0;
  bool operator==(const Outcome&) const = default;
};

// FNV-1a over the bytes of each value, in order.
class Digest {
public:
  void Add(uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      hash_ = (hash_ ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
  }
  uint64_t Value() const { return hash_; }

private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

inline Outcome OutcomeOf(const std::string& name, const sim::BootResult& boot) {
  Digest digest;
  for (const auto& [key, value] : boot.registers) {
    digest.Add(key.port, 1);
    digest.Add(key.offset, 4);
    digest.Add(value, 4);
  }
  for (const sim::SidebandKey& key : boot.touched) {
    digest.Add(key.port, 1);
    digest.Add(key.offset, 4);
  }
  digest.Add(boot.acpiBase, 4);
  digest.Add(boot.lineControl, 1);
  digest.Add(boot.divisor, 2);
  // And the mailbox commands that got there: a write that changed nothing still counts.
  digest.Add(boot.readCommands, 8);
  digest.Add(boot.writeCommands, 8);
  return {name,         digest.Value(), boot.touched.size(),
          boot.trapped, boot.status,    boot.uart.size() + boot.usb.size(),
          boot.timeNs};
}

inline std::string OutcomeLine(const Outcome& o) {
  std::ostringstream line;
  line << o.name << ' ' << std::hex << o.state << std::dec << ' ' << o.touched << ' ' << o.trapped
       << ' ' << o.status << ' ' << o.printed << ' ' << o.timeNs;
  return line.str();
}

inline bool ParseOutcomeLine(const std::string& text, Outcome& o) {
  std::istringstream line(text);
  line >> o.name >> std::hex >> o.state >> std::dec >> o.touched >> o.trapped >> o.status >>
      o.printed >> o.timeNs;
  return !line.fail();
}

} // namespace scenario
