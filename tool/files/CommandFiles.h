// Every file one command line names, inputs and outputs, in one place that every command writes
// through. Before anything runs it refuses what would lose data: an empty path, two inputs on
// standard input, two outputs on standard output, an output that names an input (unless the
// command edits that input in place, as asked) or another output. Two names are one file when
// they resolve to the same folder and name, whether or not the file is there yet, or when both
// exist as the same device and inode (a link, another spelling). `-` is standard input for an
// input and standard output for an output. A character device (/dev/null) may be named freely.
#pragma once

#include "tool/files/OutputFile.h"

#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace sim::files {

// One output of the command: a file renamed into place when complete, or standard output.
class Output {
public:
  Output(std::string flag, std::string path, std::string what);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  const std::string& Flag() const { return flag_; }
  const std::string& Path() const { return path_; }
  // What the command sends there ("the UART text"), for the message when another output would
  // take standard output from it; empty for an output that is only a file.
  const std::string& What() const { return what_; }
  bool ToStdout() const { return toStdout_; }
  // Where it goes, for messages: its path, or "stdout".
  std::string Where() const { return toStdout_ ? "stdout" : path_; }
  bool IsOpen() const { return file_.IsOpen(); }

  void Write(std::string_view bytes) { file_.Write(bytes); }
  std::ostream& Stream() { return stream_; }

  // Flushes and, for a file, renames into place. False with `error` ("FLAG: cannot write ...",
  // or "stdout: cannot write" for standard output) when any write failed; a reader of standard
  // output that went away (`| head`) took what it wanted, which is no failure.
  bool Commit(std::string& error);

private:
  friend class CommandFiles;

  class Buffer : public std::streambuf {
  public:
    explicit Buffer(OutputFile& file) : file_(file) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

  private:
    OutputFile& file_;
  };

  std::string flag_;
  std::string path_;
  std::string what_;
  bool toStdout_ = false;
  std::optional<std::string> replaces_; // the input flag it edits in place, as asked
  bool elsewhere_ = false;              // written by another program
  OutputFile file_;
  Buffer buffer_{file_};
  std::ostream stream_{&buffer_};
};

class CommandFiles {
public:
  // `out` is the command's standard output.
  explicit CommandFiles(std::ostream& out) : out_(out) {}

  // A file the command reads, by the flag (or argument name) that gave it.
  void AddInput(std::string flag, std::string path);
  // A file the command writes. `what` (see Output::What) is given for an output that is
  // standard output unless named otherwise.
  Output& AddOutput(std::string flag, std::string path, std::string what = {});
  // A file another program writes for the command (QEMU's own log): checked as an output is,
  // never opened here.
  void AddWrittenElsewhere(std::string flag, std::string path);
  // The command writes its own text (`what`) to standard output, so no output may go there.
  void TakeStdout(std::string what) { stdoutTaker_ = std::move(what); }
  // `output` edits the input of `inputFlag` in place, as the command line asked: the one input
  // it may name. The file is replaced whole, atomically, once complete.
  void EditInPlace(Output& output, const std::string& inputFlag);

  // The one output of a command that writes -o FILE, or with `inPlace` (--in-place) replaces
  // the input of `inputFlag`. Null, with `error`, when neither or both are given.
  Output* OutputOrInPlace(bool inPlace, const std::string& inputFlag, std::string& error);

  // The output given by `flag`, or null when the command line gave none.
  Output* Find(std::string_view flag);
  // Whether any output goes to standard output, so the command's notes belong on stderr.
  bool StdoutTaken() const;

  // The first rule the command line breaks, or empty; nothing is opened.
  std::string Check() const;
  // Check, then every output opened; each failure a line on `err` behind `me`. False when the
  // command line broke a rule or any output could not be opened (nothing is written then).
  bool Open(std::string_view me, std::ostream& err);
  // Every open output committed, in order; each failure a line on `err` behind `me`.
  bool CommitAll(std::string_view me, std::ostream& err);

private:
  struct Input {
    std::string flag;
    std::string path;
  };
  std::string CheckOutput(size_t index) const;

  std::ostream& out_;
  std::vector<Input> inputs_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::string stdoutTaker_;
  std::string inPlaceInput_; // the input --in-place would replace, for the message
};

} // namespace sim::files
