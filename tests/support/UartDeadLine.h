// What a boot whose UART never empties its holding register says: its wait gave up after 10,000
// line-status reads for each unit of the divisor this build programs (115200 / baud), before the
// first byte.
#pragma once

#include "src/Include/BuildSettings.h"

#include <string>

namespace support {

inline const std::string kUartDeadAtTheStart =
    "korrin-sim: uart dead after 0 bytes (" +
    std::to_string(10000 * (115200 / Settings::UartInitBaud)) + " line-status polls, no byte)\n";

} // namespace support
