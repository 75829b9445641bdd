// A number flag's check, one for every command: decimal, or hexadecimal with 0x, up to a bound,
// and the message that says which.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace sim::flags {

// "'256' is not a number from 0 to 255" for a value outside 0..max.
CLI::Validator NumberUpTo(uint64_t max);

// The value of a flag NumberUpTo checked.
uint64_t NumberOf(const std::string& text);

// "'0' is not a number of seconds from 1 to 3600" for a value outside min..max (decimals taken).
CLI::Validator SecondsFrom(double min, double max);

} // namespace sim::flags
