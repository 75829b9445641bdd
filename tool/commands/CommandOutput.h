// A subcommand's output: standard output (no path, `-`, or a name of the file standard output
// is) or a file renamed into place when complete. Opened before any work, so a bad path, or one
// that names an input, is bad input; a reader of stdout that went away (`| head`) ends the
// command quietly, as Unix tools do.
#pragma once

#include "tool/files/OutputFile.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim::commands {

class CommandOutput {
public:
  using Inputs = std::vector<std::pair<std::string, std::string>>; // flag, path

  // False with `error` ("-o: ..." naming the path) when the path cannot be written or is one
  // of `inputs`.
  bool Open(const std::string& path, const Inputs& inputs, std::ostream& out, std::string& error);
  std::ostream& Stream() { return *stream_; }
  bool ToStdout() const { return stdout_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Flushes and renames into place; false, with a message behind `me` on `err`, when a write
  // failed. A closed pipe on stdout is no failure and says nothing.
  bool Commit(std::string_view me, std::ostream& err);

private:
  class FileBuffer : public std::streambuf {
  public:
    explicit FileBuffer(files::OutputFile& file) : file_(file) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

  private:
    files::OutputFile& file_;
  };

  std::string path_;
  std::ostream* stdout_ = nullptr;
  files::OutputFile file_;
  std::unique_ptr<FileBuffer> buffer_;
  std::unique_ptr<std::ostream> fileStream_;
  std::ostream* stream_ = nullptr;
};

} // namespace sim::commands
