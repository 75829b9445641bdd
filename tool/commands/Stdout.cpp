#include "tool/commands/Stdout.h"

namespace sim::commands {

bool StdoutWritten(std::ostream& out, std::string_view me, std::ostream& err) {
  out.flush();
  if (out) {
    return true;
  }
  err << me << "stdout: cannot write\n";
  return false;
}

} // namespace sim::commands
