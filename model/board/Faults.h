// The names of the faults a board can be given, as a command line spells them, turned into the
// board's fault settings. Any command-line parser calls this one function.
#pragma once

#include "model/board/Board.h"

#include <string>

namespace sim {

// "uart-stuck", "timer-stuck"; the debug device's standing answer "usb-never-done", "usb-error",
// "usb-nak" or "usb-stall"; its first N answers "usb-nak-first=N", "usb-stall-first=N" or
// "usb-error-first=N" (N from 1, decimal or hexadecimal with 0x); "usb-slow-vary", debug-port
// transactions that each take their own time. Faults add up; two standing answers, or two different
// first runs, contradict each other. False with a message naming the spelling in `error`.
bool ParseFault(const std::string& spelling, BoardConfig& board, std::string& error);

// The spellings, for help and error texts.
extern const char* const FaultSpellings;

} // namespace sim
