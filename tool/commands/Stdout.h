// The subcommands' last step: stdout flushed and checked, as the boot checks its own, so a full
// disk or a closed pipe is an output failure and not a success.
#pragma once

#include <ostream>
#include <string_view>

namespace sim::commands {

// False, with a message behind `me` ("korrin-sim check: ") on `err`, when any write failed;
// a closed pipe is no failure and says nothing.
bool StdoutWritten(std::ostream& out, std::string_view me, std::ostream& err);

} // namespace sim::commands
