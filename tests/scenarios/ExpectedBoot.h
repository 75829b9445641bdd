// What a boot should print and leave behind, worked out without the driver: the selection rules
// written out again, the tables' records applied to a register file of our own, and each log line
// printed with snprintf.
#pragma once

#include "model/devices/Sideband.h"
#include "src/Driver/PwrPerfTables.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace scenario {

enum class ExpectedTable { None, A0A1, Bx };

inline const char* Name(ExpectedTable table) {
  switch (table) {
  case ExpectedTable::A0A1:
    return "A0/A1";
  case ExpectedTable::Bx:
    return "Bx";
  default:
    return "none";
  }
}

// Option 3 picks by the LPC bridge's revision ID: 1 to 4 are A0 and A1 silicon.
inline ExpectedTable SelectedTable(uint8_t pnp, uint8_t revision) {
  switch (pnp) {
  case 3:
    return revision >= 1 && revision <= 4 ? ExpectedTable::A0A1 : ExpectedTable::Bx;
  case 4:
    return ExpectedTable::A0A1;
  case 5:
    return ExpectedTable::Bx;
  default:
    return ExpectedTable::None;
  }
}

inline constexpr char kStartText[] = "Config PnpSetting Start !!!\r\n";
inline constexpr char kDisabledText[] =
    "Pnp setting is disabled. SkipConfi\r\nPnpSetting End !!!\r\n";
inline constexpr char kEndText[] = "Config PnpSetting End !!!\r\n";

struct ExpectedBoot {
  std::string text;
  sim::SidebandValues registers; // from a board whose registers all read zero
  sim::SidebandKeys touched;
};

inline ExpectedBoot ExpectedProgramming(std::span<const PwrPerfRegisterEntry> records,
                                        const char* tableMessage) {
  ExpectedBoot boot;
  boot.text = std::string(kStartText) + tableMessage + "Korrin Power & Performance\r\n";
  for (const PwrPerfRegisterEntry& r : records) {
    if (r.Port == 0 && r.Offset == 0 && r.Value == 0) {
      continue;
    }
    const uint32_t width = r.HighBit - r.LowBit + 1u;
    const uint32_t mask =
        static_cast<uint32_t>(((width >= 32 ? 0 : uint64_t{1} << width) - 1) << r.LowBit);
    const sim::SidebandKey key{r.Port, r.Offset};
    uint32_t& value = boot.registers[key];
    value = (value & ~mask) | (r.Value << r.LowBit);
    boot.touched.insert(key);
    char line[160];
    std::snprintf(line, sizeof line,
                  "Output PwrPerf Register: PortID: 0x%X, Offset:0x%X, Field[%2d:%2d], "
                  "Value:%8X. Result:%8X\r\n",
                  r.Port, r.Offset, r.HighBit, r.LowBit, r.Value, (value & mask) >> r.LowBit);
    boot.text += line;
  }
  boot.text += kEndText;
  return boot;
}

inline const ExpectedBoot& Expected(ExpectedTable table) {
  static const ExpectedBoot none{std::string(kStartText) + kDisabledText, {}, {}};
  static const ExpectedBoot a0a1 =
      ExpectedProgramming(PwrPerfTableA0A1, "A0/A1 PNP Power & Performance table\r\n");
  static const ExpectedBoot bx =
      ExpectedProgramming(PwrPerfTableBx, "Bx PNP Power & Performance table\r\n");
  switch (table) {
  case ExpectedTable::A0A1:
    return a0a1;
  case ExpectedTable::Bx:
    return bx;
  default:
    return none;
  }
}

} // namespace scenario
