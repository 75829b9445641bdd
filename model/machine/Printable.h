// Names and text that came from outside the tool (a section name in an image, a variable name a
// guest passed) made safe to print: printable ASCII kept, a backslash doubled, every other byte
// as \xNN and every other UTF-16 unit as \uNNNN, so no input can put a terminal control sequence
// on the user's screen.
#pragma once

#include <string>
#include <string_view>

namespace sim {

std::string Printable(std::string_view text);
std::string Printable(std::u16string_view text);

} // namespace sim
