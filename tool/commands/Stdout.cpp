#include "tool/commands/Stdout.h"

#include "tool/files/OutputFile.h"

namespace sim::commands {

bool StdoutWritten(std::ostream& out, std::string_view me, std::ostream& err) {
  bool closedPipe = false;
  if (files::StreamWritten(out, closedPipe) || closedPipe) {
    return true; // a reader that went away (`| head`) took what it wanted
  }
  err << me << "stdout: cannot write\n";
  return false;
}

} // namespace sim::commands
