// What the UART sees when the console starts: the line format and divisor, once.
#pragma once

#include <string>
#include <vector>

namespace support {

inline const std::vector<std::string> kUartStartUp = {
    "io w8 UART.LCR 0x87", // 8 data bits, 2 stop bits, no parity; divisor latch open
    "io w8 UART.DLM 0x00", // divisor 1: 115200 baud
    "io w8 UART.DLL 0x01",
    "io w8 UART.LCR 0x07", // the same format, divisor latch closed
};

} // namespace support
