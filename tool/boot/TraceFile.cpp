#include "tool/boot/TraceFile.h"

namespace sim::tool {

void TraceFile::Record(const Access& access) {
  progress_.Tick();
  if (file_ == nullptr) {
    return;
  }
  line_ = FormatAccess(access);
  const std::string comment = comments_.For(access);
  if (!comment.empty()) {
    line_ += "  # ";
    line_ += comment;
  }
  line_ += '\n';
  file_->Write(line_);
}

} // namespace sim::tool
