/*
 * Sends a subcommand's text either to the caller's stream or, through a small stream buffer, into
 * an output file that takes its final name at the end. Open picks one of the two and has to
 * succeed before the stream is used. Commit then reports failure for whichever was picked.
 */
#include "tool/commands/CommandOutput.h"

#include "tool/files/InputFile.h"

namespace sim::commands {

CommandOutput::FileBuffer::int_type CommandOutput::FileBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char byte = traits_type::to_char_type(c);
    file_.Write({&byte, 1});
  }
  return traits_type::not_eof(c);
}

// Reports the full size whatever the file did, so the stream above stays good; a failed write
// comes out in the file's Commit.
std::streamsize CommandOutput::FileBuffer::xsputn(const char* data, std::streamsize size) {
  file_.Write({data, static_cast<size_t>(size)});
  return size;
}

bool CommandOutput::Open(const std::string& path, const Inputs& inputs, std::ostream& out,
                         std::string& error) {
  path_ = path.empty() ? "-" : path;
  if (files::IsStandardOutput(path_)) {
    stdout_ = &out;
    stream_ = &out;
    return true;
  }
  for (const auto& [flag, input] : inputs) {
    if (input != "-" && files::SameFile(path_, input)) {
      error = "-o '" + path_ + "' is the " + flag + " input '" + input +
              "': writing it would destroy it";
      return false;
    }
  }
  if (!file_.Open(path_, error)) {
    error = "-o: " + error;
    return false;
  }
  buffer_ = std::make_unique<FileBuffer>(file_);
  fileStream_ = std::make_unique<std::ostream>(buffer_.get());
  stream_ = fileStream_.get();
  return true;
}

bool CommandOutput::Commit(std::string_view me, std::ostream& err) {
  if (stdout_ != nullptr) {
    bool closedPipe = false;
    // A reader that closed the pipe counts as success, which keeps the exit status at 0.
    if (files::StreamWritten(*stdout_, closedPipe) || closedPipe) {
      return true;
    }
    err << me << "stdout: cannot write\n";
    return false;
  }
  std::string error;
  if (file_.Commit(error)) {
    return true;
  }
  err << me << "-o: " << error << "\n";
  return false;
}

} // namespace sim::commands
