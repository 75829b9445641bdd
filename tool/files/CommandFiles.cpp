#include "tool/files/CommandFiles.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::files {

namespace {

// What two paths are compared by: the file where one exists, its resolved folder and name.
struct FileName {
  bool exists = false;
  bool device = false; // a character device, which any number of paths may name
  dev_t dev = 0;
  ino_t ino = 0;
  std::string resolved;
};

// `standard` is the descriptor `-` means (standard input or output).
FileName NameOf(const std::string& path, int standard) {
  FileName name;
  struct stat info {};
  const bool isStandard = path == "-";
  if (isStandard ? ::fstat(standard, &info) == 0 : ::stat(path.c_str(), &info) == 0) {
    // Standard input or output counts only as the regular file it may be (`< log`, `>> log`).
    name.exists = !isStandard || S_ISREG(info.st_mode);
    name.device = S_ISCHR(info.st_mode);
    name.dev = info.st_dev;
    name.ino = info.st_ino;
  }
  if (!isStandard) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) {
      name.resolved = std::filesystem::weakly_canonical(absolute, error).string();
    }
    if (error) {
      name.resolved.clear();
    }
  }
  return name;
}

bool SameFile(const FileName& a, const FileName& b) {
  if (a.device || b.device) {
    return false;
  }
  if (a.exists && b.exists) {
    return a.dev == b.dev && a.ino == b.ino;
  }
  return !a.resolved.empty() && a.resolved == b.resolved;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

} // namespace

Output::Output(std::string flag, std::string path, std::string what)
    : flag_(std::move(flag)), path_(std::move(path)), what_(std::move(what)),
      toStdout_(IsStandardOutput(path_)) {}

Output::Buffer::int_type Output::Buffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char byte = traits_type::to_char_type(c);
    file_.Write({&byte, 1});
  }
  return traits_type::not_eof(c);
}

std::streamsize Output::Buffer::xsputn(const char* data, std::streamsize size) {
  file_.Write({data, static_cast<size_t>(size)});
  return size;
}

bool Output::Commit(std::string& error) {
  if (!file_.IsOpen()) {
    return true;
  }
  std::string why;
  if (file_.Commit(why) || file_.ClosedPipe()) {
    return true;
  }
  error = toStdout_ ? "stdout: cannot write" : flag_ + ": " + why;
  return false;
}

void CommandFiles::AddInput(std::string flag, std::string path) {
  inputs_.push_back({std::move(flag), std::move(path)});
}

Output& CommandFiles::AddOutput(std::string flag, std::string path, std::string what) {
  outputs_.push_back(std::make_unique<Output>(std::move(flag), std::move(path), std::move(what)));
  return *outputs_.back();
}

void CommandFiles::AddWrittenElsewhere(std::string flag, std::string path) {
  AddOutput(std::move(flag), std::move(path)).elsewhere_ = true;
}

void CommandFiles::EditInPlace(Output& output, const std::string& inputFlag) {
  output.replaces_ = inputFlag;
}

Output* CommandFiles::OutputOrInPlace(bool inPlace, const std::string& inputFlag,
                                      std::string& error) {
  inPlaceInput_ = inputFlag;
  Output* output = Find("-o");
  if (inPlace && output != nullptr) {
    error = "-o and --in-place both name the output; give one";
    return nullptr;
  }
  if (!inPlace) {
    if (output == nullptr) {
      error = "name the output: -o FILE, or --in-place to replace " + inputFlag;
    }
    return output;
  }
  for (const Input& input : inputs_) {
    if (input.flag == inputFlag) {
      output = &AddOutput("--in-place", input.path);
      output->replaces_ = inputFlag;
      return output;
    }
  }
  error = "--in-place replaces " + inputFlag + ", which is not given";
  return nullptr;
}

Output* CommandFiles::Find(std::string_view flag) {
  for (const std::unique_ptr<Output>& output : outputs_) {
    if (output->flag_ == flag) {
      return output.get();
    }
  }
  return nullptr;
}

bool CommandFiles::StdoutTaken() const {
  if (!stdoutTaker_.empty()) {
    return true;
  }
  for (const std::unique_ptr<Output>& output : outputs_) {
    if (output->toStdout_) {
      return true;
    }
  }
  return false;
}

std::string CommandFiles::CheckOutput(size_t index) const {
  const Output& b = *outputs_[index];
  const FileName bName = NameOf(b.path_, STDOUT_FILENO);
  for (size_t j = 0; j < index; ++j) {
    const Output& a = *outputs_[j];
    if (a.toStdout_ && b.toStdout_) {
      if (a.what_.empty()) {
        return a.flag_ + " and " + b.flag_ + " both name standard output";
      }
      return b.flag_ + " " + Quoted(b.path_) + " is standard output, where " + a.what_ +
             " goes: give " + a.what_ + " a file of its own with " + a.flag_ + " FILE (" + a.flag_ +
             " /dev/null drops it)";
    }
    if (!a.toStdout_ && !b.toStdout_ && SameFile(NameOf(a.path_, STDOUT_FILENO), bName)) {
      return a.flag_ + " and " + b.flag_ + " both name " + Quoted(b.path_);
    }
  }
  if (b.toStdout_ && !stdoutTaker_.empty()) {
    return b.flag_ + " " + Quoted(b.path_) + " is standard output, where " + stdoutTaker_ + " goes";
  }
  for (const Input& input : inputs_) {
    if (input.flag != b.replaces_ && SameFile(bName, NameOf(input.path, STDIN_FILENO))) {
      return b.flag_ + " " + Quoted(b.path_) + " is the " + input.flag + " input " +
             Quoted(input.path) + ": writing it would destroy it" +
             (input.flag == inPlaceInput_ ? " (--in-place replaces it whole, once complete)" : "");
    }
  }
  return {};
}

std::string CommandFiles::Check() const {
  for (const Input& input : inputs_) {
    if (input.path.empty()) {
      return input.flag + ": the path is empty";
    }
  }
  for (const std::unique_ptr<Output>& output : outputs_) {
    if (output->path_.empty()) {
      return output->flag_ + ": the path is empty";
    }
  }
  const Input* stdinReader = nullptr;
  for (const Input& input : inputs_) {
    if (input.path != "-") {
      continue;
    }
    if (stdinReader != nullptr) {
      return stdinReader->flag + " and " + input.flag + " both read standard input";
    }
    stdinReader = &input;
  }
  for (size_t i = 0; i < outputs_.size(); ++i) {
    if (std::string collision = CheckOutput(i); !collision.empty()) {
      return collision;
    }
  }
  return {};
}

bool CommandFiles::Open(std::string_view me, std::ostream& err) {
  if (const std::string broken = Check(); !broken.empty()) {
    err << me << broken << "\n";
    return false;
  }
  bool opened = true;
  for (const std::unique_ptr<Output>& output : outputs_) {
    std::string error;
    if (output->elsewhere_) {
      continue;
    }
    if (output->toStdout_) {
      output->file_.OpenStream(out_);
    } else if (!output->file_.Open(output->path_, error)) {
      err << me << output->flag_ << ": " << error << "\n";
      opened = false;
    }
  }
  return opened;
}

bool CommandFiles::CommitAll(std::string_view me, std::ostream& err) {
  bool written = true;
  for (const std::unique_ptr<Output>& output : outputs_) {
    if (std::string error; !output->Commit(error)) {
      err << me << error << "\n";
      written = false;
    }
  }
  return written;
}

} // namespace sim::files
