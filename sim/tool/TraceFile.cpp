/*
 * Ticks progress for every access, but formats and writes only with a file.
 */
#include "TraceFile.h"

namespace sim::tool {

void TraceFile::Record(const Access& access) {
  progress_.Tick();
  if (file_ == nullptr) {
    return;
  }
  line_ = FormatAccess(access);
  line_ += '\n';
  file_->Write(line_);
}

} // namespace sim::tool
