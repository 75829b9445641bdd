// An output file of the tool, opened before the boot so a bad path fails early, written under a
// temporary name in the same folder and renamed into place only when complete: a failed or
// interrupted run never leaves a truncated file that looks whole. A path that names a device or
// a pipe (/dev/null, /dev/stdout on a pipe) is written directly; renaming onto it would replace it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace sim::files {

// True when `path` means standard output: `-`, or a name of the file standard output is (a
// regular file, pipe, socket or terminal: a device such as /dev/null may be named freely).
bool IsStandardOutput(const std::string& path);

// Flushes `out`; false with `closedPipe` telling a reader that went away from other failures.
bool StreamWritten(std::ostream& out, bool& closedPipe);

// From main: on SIGINT, SIGTERM or SIGHUP, the temporary files of outputs still open are removed
// before the tool dies of the signal, so an interrupted run leaves nothing behind. SIGPIPE is
// ignored: a reader that went away is a failed write, reported like the others.
void RemovePartialOutputsOnSignals();

class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with `error` naming the path when it cannot be written.
  bool Open(const std::string& path, std::string& error);
  // Writes to `stream` instead (standard output, for a path of `-`).
  void OpenStream(std::ostream& stream);
  bool IsOpen() const { return file_ != nullptr || stream_ != nullptr; }
  bool IsStream() const { return stream_ != nullptr; }
  // After a failed Commit: the reader of a pipe went away, which is no fault of the data.
  bool ClosedPipe() const { return writeErrno_ == EPIPE; }
  const std::string& Path() const { return path_; }

  // Failures are kept and reported by Commit; later writes are dropped.
  void Write(std::string_view bytes);

  // Flushes, closes and renames into place; false with `error` when any write failed.
  bool Commit(std::string& error);

private:
  void Discard();

  std::string path_;
  std::string target_;    // the file renamed into place (a link's target)
  std::string temporary_; // empty when writing the path directly
  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
  int writeErrno_ = 0;
  int partialSlot_ = -1; // where a signal handler finds the temporary name
};

} // namespace sim::files
