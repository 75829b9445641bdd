// The faults a board can be given, one row each: how the command line spells it, what it does,
// the model's fault it stands for, which device must see it to act, and so how its idle check
// reads. The --fault help, the docs' fault table and the boot's "fault without effect" note all
// come from these rows: a new fault is a row here and its behaviour in the model.
#pragma once

#include "model/board/Boot.h"
#include "model/board/Faults.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::flags {

// A device a fault acts on, and how a boot shows it never used that device.
struct FaultDevice {
  std::string_view name;
  bool (*idle)(const BootResult& result);
  std::string_view idleNote; // "nothing read the PM timer in this boot"
};

struct FaultRow {
  std::string_view spelling; // "usb-nak-first"; a row with a count is spelt NAME=N
  bool takesCount;
  FaultKind kind;
  std::string_view effect; // what the device then does
  // Faults of one group set the same thing on the device, so two different ones contradict:
  // what they both do ("give the debug device's answer"); empty: a group of its own.
  std::string_view group;
  const FaultDevice* device;
};

std::span<const FaultRow> FaultRows();

// Adds the fault `spelling` names to `faults`; false with `error` naming the spelling when it is
// no fault, its count is out of range, or it contradicts one already there.
bool ParseFault(const std::string& spelling, Faults& faults, std::string& error);

// "usb-nak-first=25", as the command line spells the fault.
std::string FaultSpelling(const Fault& fault);

// The help's lines on the faults, and the docs' table (Markdown), both from the rows.
std::string FaultHelp();
std::string FaultTable();

// A note for each fault whose device the boot never used ("usb-stall-first=3: no transaction
// reached the debug device in this boot ..."), in the order given.
std::vector<std::string> IdleFaults(const Faults& faults, const BootResult& result);

} // namespace sim::flags
