// The trace as the boot runs: each access is formatted and written the moment it happens, so
// the tool's memory stays flat however long the boot. A mailbox command's line carries its
// decoded record behind "  # ". Also ticks the progress line.
#pragma once

#include "model/machine/Machine.h"
#include "tool/boot/MailboxComments.h"
#include "tool/boot/Progress.h"
#include "tool/files/CommandFiles.h"

namespace sim::tool {

class TraceFile : public TraceSink {
public:
  // `file` may be null: the sink then only ticks `progress`.
  TraceFile(files::Output* file, Progress& progress) : file_(file), progress_(progress) {}

  void Record(const Access& access) override;

private:
  files::Output* file_;
  Progress& progress_;
  MailboxComments comments_;
  std::string line_;
};

} // namespace sim::tool
