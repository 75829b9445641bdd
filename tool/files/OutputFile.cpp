/*
 * Writes the tool's output files so that a regular file appears under its name only once complete.
 * Open creates a temporary file beside the target, Write fills it and remembers the first failure,
 * and Commit flushes, closes and renames it; without a successful Commit the destructor removes
 * it. Devices and pipes are written directly, and OpenStream sends the same calls to a stream.
 * Temporary names are also kept in a global table, from which the signal handler deletes them.
 */
#include "tool/files/OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::files {

namespace {

constexpr size_t BufferBytes = 1 << 20;

// Temporary names a signal handler may remove: fixed storage, as the handler may not allocate.
constexpr size_t PartialSlots = 8;
constexpr size_t PartialPathMax = 4096;
char gPartials[PartialSlots][PartialPathMax];
// The type a handler may share with the code it interrupts; nonzero means the slot's name is
// complete.
volatile sig_atomic_t gPartialUsed[PartialSlots];

// The name is copied before the flag is set, so a signal in between finds no half-written name. A
// result of -1, also given for a path of 4096 bytes or more, is no error: the output works, but a
// signal leaves its temporary file.
int RememberPartial(const std::string& path) {
  if (path.size() >= PartialPathMax) {
    return -1;
  }
  for (size_t slot = 0; slot < PartialSlots; ++slot) {
    if (gPartialUsed[slot] == 0) {
      std::memcpy(gPartials[slot], path.c_str(), path.size() + 1);
      gPartialUsed[slot] = 1;
      return static_cast<int>(slot);
    }
  }
  return -1; // more outputs than slots: that one is left on a signal
}

// Takes -1 as well, so callers need not ask whether a slot was found.
void ForgetPartial(int slot) {
  if (slot >= 0) {
    gPartialUsed[slot] = 0;
  }
}

// Restricted to calls allowed in a signal handler. Restoring the default action and raising the
// signal again makes the process die of it, so the parent sees the true cause.
void RemovePartials(int signal) {
  for (size_t slot = 0; slot < PartialSlots; ++slot) {
    if (gPartialUsed[slot] != 0) {
      ::unlink(gPartials[slot]);
    }
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// The mask can only be read by setting it, so it is put back at once; for that moment it is 0 for
// the whole process. A mask of 022 gives 0644.
mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

} // namespace

bool IsStandardOutput(const std::string& path) {
  if (path == "-") {
    return true;
  }
  struct stat named {};
  struct stat standard {};
  if (::stat(path.c_str(), &named) != 0 || ::fstat(STDOUT_FILENO, &standard) != 0) {
    return false;
  }
  // A character device counts only when it is a terminal; so with stdout sent to /dev/null, naming
  // /dev/null is not taken for stdout.
  const bool shared = S_ISREG(named.st_mode) || S_ISFIFO(named.st_mode) ||
                      S_ISSOCK(named.st_mode) || ::isatty(STDOUT_FILENO) == 1;
  return shared && named.st_dev == standard.st_dev && named.st_ino == standard.st_ino;
}

// True when standard output is a pipe whose reader has gone.
bool StdoutPipeClosed() {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) {
    return false;
  }
  // No events are requested because POLLERR is reported regardless; the zero timeout makes this a
  // look, not a wait.
  struct pollfd poll {
    STDOUT_FILENO, 0, 0
  };
  return ::poll(&poll, 1, 0) == 1 && (poll.revents & POLLERR) != 0;
}

bool StreamWritten(std::ostream& out, bool& closedPipe) {
  out.flush();
  // The write that failed set errno; a stream of the tests' own sets it too.
  closedPipe = !out && (errno == EPIPE || StdoutPipeClosed());
  return static_cast<bool>(out);
}

void RemovePartialOutputsOnSignals() {
  // A closed pipe is a failed write like any other, reported, while the other outputs are kept.
  ::signal(SIGPIPE, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemovePartials;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

OutputFile::~OutputFile() {
  Discard();
}

// Can be called repeatedly: each step resets its member, and after a successful Commit nothing is
// left to do. The slot is freed after the unlink, so a signal in between still finds the name.
void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  ForgetPartial(partialSlot_);
  partialSlot_ = -1;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  namespace fs = std::filesystem;
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = Quoted(path) + " is a directory, not a file";
    return false;
  }
  int fd = -1;
  // Without O_NONBLOCK, opening a FIFO that has no reader would hang; with it the open fails. The
  // flag is then cleared so that writes wait for a slow reader.
  if (exists && !S_ISREG(info.st_mode)) {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
  } else {
    // If the link cannot be resolved `target` stays empty, and the path as given is used below.
    std::error_code ignored;
    // Through a symbolic link, the file it names is the one replaced.
    const fs::path target = exists ? fs::canonical(path, ignored) : fs::path(path);
    fs::path folder = (target.empty() ? fs::path(path) : target).parent_path();
    if (folder.empty()) {
      folder = ".";
    }
    const fs::path name = (target.empty() ? fs::path(path) : target).filename();
    if (name.empty()) {
      error = Quoted(path) + " names no file";
      return false;
    }
    // In the target's own folder, as a rename works only within one file system: `out/t.csv` is
    // first written as `out/.t.csv.partial-` and six characters.
    std::string pattern = (folder / ("." + name.string() + ".partial-XXXXXX")).string();
    fd = ::mkstemp(pattern.data());
    if (fd < 0 && errno == ENOENT) {
      error = "cannot write " + Quoted(path) + ": folder " + Quoted(folder.string()) +
              " does not exist";
      return false;
    }
    if (fd >= 0) {
      // mkstemp has put the real name into `pattern`. The file it makes is private to the user, so
      // the mode is then set to the replaced file's, or to the usual one for a new file.
      temporary_ = pattern;
      partialSlot_ = RememberPartial(temporary_);
      target_ = (folder / name).string();
      ::fchmod(fd, exists ? (info.st_mode & 07777) : CreationMode());
    }
  }
  if (fd < 0) {
    error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, BufferBytes);
  return true;
}

void OutputFile::OpenStream(std::ostream& stream) {
  path_ = "-";
  stream_ = &stream;
}

void OutputFile::Write(std::string_view bytes) {
  if (stream_ != nullptr && writeErrno_ == 0 && !bytes.empty()) {
    // Cleared first, so an EPIPE seen afterwards comes from this write and not from an older
    // failure.
    errno = 0;
    stream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*stream_) {
      writeErrno_ = errno == EPIPE ? EPIPE : EIO;
    }
    return;
  }
  if (file_ == nullptr || writeErrno_ != 0 || bytes.empty()) {
    return;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    writeErrno_ = errno != 0 ? errno : EIO;
  }
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ != nullptr) {
    bool closedPipe = false;
    // A failure kept by Write is not overwritten: the first cause is the one reported.
    if (writeErrno_ == 0 && !StreamWritten(*stream_, closedPipe)) {
      writeErrno_ = closedPipe ? EPIPE : EIO;
    }
    stream_ = nullptr;
    if (writeErrno_ != 0) {
      error = "stdout: cannot write" +
              (writeErrno_ == EPIPE ? std::string(": ") + std::strerror(EPIPE) : std::string());
      return false;
    }
    return true;
  }
  if (file_ == nullptr) {
    error = "cannot write " + Quoted(path_) + ": not open";
    return false;
  }
  // Buffered bytes may fail only here, and fclose can fail as well; both are asked before the
  // rename, so an incomplete file does not replace the old one.
  if (writeErrno_ == 0 && std::fflush(file_) != 0) {
    writeErrno_ = errno;
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (writeErrno_ == 0 && closed != 0) {
    writeErrno_ = errno;
  }
  if (writeErrno_ == 0 && !temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      writeErrno_ = errno;
    } else {
      // The name no longer exists after the rename; forgetting it keeps Discard and the signal
      // handler from removing anything later under it.
      temporary_.clear();
      ForgetPartial(partialSlot_);
      partialSlot_ = -1;
    }
  }
  if (writeErrno_ != 0) {
    error = "cannot write " + Quoted(path_) + ": " + std::strerror(writeErrno_);
    Discard();
    return false;
  }
  return true;
}

} // namespace sim::files
