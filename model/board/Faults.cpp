/*
 * Translates a fault's spelling into BoardConfig settings. ParseFault tries the plain switches,
 * then the standing answers by exact name, then the counted faults by prefix. The two tables drive
 * both the lookup and the conflict messages. The board itself remembers earlier faults, so calls
 * on the same board are checked against each other, and a refused spelling leaves it unchanged.
 */
#include "model/board/Faults.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace sim {

// The extern declaration in the header gives this constant external linkage. The text is separate
// from the tables below, so a new fault must be added to both.
const char* const FaultSpellings =
    "uart-stuck, timer-stuck, usb-never-done, usb-error, usb-nak, usb-stall, usb-nak-first=N, "
    "usb-stall-first=N, usb-error-first=N, usb-slow-vary";

namespace {

constexpr uint64_t FirstCountMax = 0xFFFFFFFF;

struct StandingFault {
  std::string_view name;
  UsbAnswer answer;
};

// Ack has no row: it is the board's default and means that no standing fault was chosen.
constexpr StandingFault StandingFaults[] = {
    {"usb-never-done", UsbAnswer::NeverDone},
    {"usb-error", UsbAnswer::Error},
    {"usb-nak", UsbAnswer::Nak},
    {"usb-stall", UsbAnswer::Stall},
};

// The member pointer says where the count is stored and also tells one row from another in First.
struct FirstFault {
  std::string_view prefix;
  uint64_t BoardConfig::*count;
};

constexpr FirstFault FirstFaults[] = {
    {"usb-nak-first=", &BoardConfig::usbNakFirst},
    {"usb-stall-first=", &BoardConfig::usbStallFirst},
    {"usb-error-first=", &BoardConfig::usbErrorFirst},
};

std::string_view StandingName(UsbAnswer answer) {
  for (const StandingFault& fault : StandingFaults) {
    if (fault.answer == answer) {
      return fault.name;
    }
  }
  return "";
}

// "0x10" gives 16 and "010" gives 10. A bare "0x" stays decimal and fails because the x is left
// over. Zero is refused since it means "not set" in the board. `count` may be written even when
// the result is false.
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
         count <= FirstCountMax;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

bool Standing(const StandingFault& fault, BoardConfig& board, std::string& error) {
  // Repeating the same standing fault is accepted; only a different one conflicts.
  if (board.usbAnswer != UsbAnswer::Ack && board.usbAnswer != fault.answer) {
    error = Quoted(fault.name) + " and " + Quoted(StandingName(board.usbAnswer)) +
            " both give the debug device's answer; pick one";
    return false;
  }
  board.usbAnswer = fault.answer;
  return true;
}

bool First(const FirstFault& fault, std::string_view spelling, BoardConfig& board,
           std::string& error) {
  uint64_t count = 0;
  if (!ParseCount(spelling.substr(fault.prefix.size()), count)) {
    error =
        Quoted(spelling) + ": the count is not a number from 1 to " + std::to_string(FirstCountMax);
    return false;
  }
  // With usb-nak-first=3 already set, "usb-nak-first=0x3" passes, while "usb-nak-first=4" or
  // "usb-stall-first=3" fails. The message rebuilds the earlier spelling from the stored count, so
  // it shows decimal.
  for (const FirstFault& other : FirstFaults) {
    const uint64_t given = board.*other.count;
    if (given != 0 && (other.count != fault.count || given != count)) {
      error = Quoted(spelling) + " and " +
              Quoted(std::string(other.prefix) + std::to_string(given)) +
              " both script the debug device's first answers; pick one";
      return false;
    }
  }
  board.*fault.count = count;
  return true;
}

} // namespace

bool ParseFault(const std::string& spelling, BoardConfig& board, std::string& error) {
  if (spelling == "uart-stuck") {
    board.uartStuck = true;
    return true;
  }
  if (spelling == "timer-stuck") {
    board.timerStuck = true;
    return true;
  }
  if (spelling == "usb-slow-vary") {
    board.usbTimeVaries = true;
    return true;
  }
  for (const StandingFault& fault : StandingFaults) {
    if (spelling == fault.name) {
      return Standing(fault, board, error);
    }
  }
  for (const FirstFault& fault : FirstFaults) {
    if (std::string_view(spelling).starts_with(fault.prefix)) {
      return First(fault, spelling, board, error);
    }
  }
  error = Quoted(spelling) + " is not a fault (" + FaultSpellings + ")";
  return false;
}

} // namespace sim
