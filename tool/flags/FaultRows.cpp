#include "tool/flags/FaultRows.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace sim::flags {

namespace {

constexpr uint64_t CountMax = 0xFFFFFFFF;

constexpr FaultDevice Uart{
    "the UART", [](const BootResult& r) { return r.uart.empty() && r.uartPollsSinceLastByte == 0; },
    "nothing wrote to the UART in this boot"};
constexpr FaultDevice PmTimer{"the PM timer", [](const BootResult& r) { return r.timerReads == 0; },
                              "nothing read the PM timer in this boot"};
constexpr FaultDevice DebugDevice{
    "the debug device", [](const BootResult& r) { return r.usbTransactions == 0; },
    "no transaction reached the debug device in this boot (a build without the USB output sends "
    "none)"};
constexpr FaultDevice DebugPort{
    "the debug-port bus", [](const BootResult& r) { return r.usbTransactions == 0; },
    "no transaction ran on the debug-port bus in this boot (a build without the USB output "
    "sends none)"};

constexpr std::string_view Answer = "give the debug device's answer";
constexpr std::string_view FirstAnswers = "script the debug device's first answers";

constexpr FaultRow Rows[] = {
    {"uart-stuck", false, FaultKind::UartStuck,
     "the UART's line status never shows the holding register empty", "", &Uart},
    {"timer-stuck", false, FaultKind::TimerStuck, "the PM timer stops", "", &PmTimer},
    {"usb-never-done", false, FaultKind::UsbNeverDone,
     "no debug-port transaction ever ends (done never sets)", Answer, &DebugDevice},
    {"usb-error", false, FaultKind::UsbError,
     "the debug device answers every transaction with an error", Answer, &DebugDevice},
    {"usb-nak", false, FaultKind::UsbNak, "the debug device answers every transaction NAK", Answer,
     &DebugDevice},
    {"usb-stall", false, FaultKind::UsbStall,
     "the debug device answers every transaction STALL (a halted endpoint)", Answer, &DebugDevice},
    {"usb-nak-first", true, FaultKind::UsbNakFirst, "NAK on the first N transactions, then healthy",
     FirstAnswers, &DebugDevice},
    {"usb-stall-first", true, FaultKind::UsbStallFirst,
     "STALL on the first N transactions, then healthy", FirstAnswers, &DebugDevice},
    {"usb-error-first", true, FaultKind::UsbErrorFirst,
     "an error on the first N transactions, then healthy", FirstAnswers, &DebugDevice},
    {"usb-slow-vary", false, FaultKind::UsbSlowVary,
     "each debug-port transaction takes its own time, up to a microframe (125 us)", "", &DebugPort},
};

const FaultRow& RowOf(FaultKind kind) {
  for (const FaultRow& row : Rows) {
    if (row.kind == kind) {
      return row;
    }
  }
  return Rows[0]; // every kind has its row
}

std::string Name(const FaultRow& row) {
  return std::string(row.spelling) + (row.takesCount ? "=N" : "");
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

bool ParseCount(std::string_view text, uint64_t& count) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') {
    return false;
  }
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), count, base);
  return status == std::errc{} && end == text.data() + text.size() && count >= 1 &&
         count <= CountMax;
}

// The row `spelling` names, with its count; null when none does.
const FaultRow* Parse(std::string_view spelling, uint64_t& count, bool& badCount) {
  for (const FaultRow& row : Rows) {
    if (!row.takesCount && spelling == row.spelling) {
      return &row;
    }
    const std::string prefix = std::string(row.spelling) + "=";
    if (row.takesCount && spelling.starts_with(prefix)) {
      badCount = !ParseCount(spelling.substr(prefix.size()), count);
      return &row;
    }
  }
  return nullptr;
}

} // namespace

std::span<const FaultRow> FaultRows() {
  return Rows;
}

std::string FaultSpelling(const Fault& fault) {
  const FaultRow& row = RowOf(fault.kind);
  return std::string(row.spelling) + (row.takesCount ? "=" + std::to_string(fault.count) : "");
}

bool ParseFault(const std::string& spelling, Faults& faults, std::string& error) {
  uint64_t count = 0;
  bool badCount = false;
  const FaultRow* row = Parse(spelling, count, badCount);
  if (row == nullptr) {
    std::string names;
    for (const FaultRow& each : Rows) {
      names += (names.empty() ? "" : ", ") + Name(each);
    }
    error = Quoted(spelling) + " is not a fault (" + names + ")";
    return false;
  }
  if (badCount) {
    error = Quoted(spelling) + ": the count is not a number from 1 to " + std::to_string(CountMax);
    return false;
  }
  const Fault fault{row->kind, count};
  if (std::find(faults.begin(), faults.end(), fault) != faults.end()) {
    return true; // given again: the same fault
  }
  for (const Fault& given : faults) {
    const FaultRow& other = RowOf(given.kind);
    if (!row->group.empty() && other.group == row->group && given != fault) {
      error = Quoted(spelling) + " and " + Quoted(FaultSpelling(given)) + " both " +
              std::string(row->group) + "; pick one";
      return false;
    }
  }
  faults.push_back(fault);
  return true;
}

std::string FaultHelp() {
  std::string text =
      "Faults (--fault NAME, repeatable; N from 1, decimal or 0x hexadecimal; of the "
      "faults that\ngive the debug device's answer, or script its first answers, "
      "one each):\n";
  for (const FaultRow& row : Rows) {
    std::string name = "  " + Name(row);
    name.resize(std::max<size_t>(name.size() + 1, 22), ' ');
    text += name + std::string(row.effect) + "\n";
  }
  return text;
}

std::string FaultTable() {
  std::string text =
      "| Fault | What it does | Must be seen by | Without effect when |\n|---|---|---|---|\n";
  for (const FaultRow& row : Rows) {
    text += "| `" + Name(row) + "` | " + std::string(row.effect) + " | " +
            std::string(row.device->name) + " | " + std::string(row.device->idleNote) + " |\n";
  }
  return text;
}

std::vector<std::string> IdleFaults(const Faults& faults, const BootResult& result) {
  std::vector<std::string> notes;
  for (const Fault& fault : faults) {
    const FaultRow& row = RowOf(fault.kind);
    if (row.device->idle(result)) {
      notes.push_back(FaultSpelling(fault) + ": " + std::string(row.device->idleNote));
    }
  }
  return notes;
}

} // namespace sim::flags
