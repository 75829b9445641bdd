/*
 * Reads a whole file or standard input into a string under a size limit, and tells whether two
 * paths lead to one file. ReadInputFile opens without blocking, looks at what it got, then reads
 * in chunks until the end; each failure fills `error` and returns nothing, so no partial contents
 * reach the caller.
 */
#include "tool/files/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::files {

namespace {

constexpr size_t ChunkBytes = 1 << 16;

// Owns a descriptor and closes it on every return path; copying is barred because two owners would
// close the same number twice.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

private:
  int fd_;
};

} // namespace

std::optional<std::string> ReadInputFile(const std::string& path, size_t maxBytes,
                                         std::string& error) {
  // Standard input is duplicated, so closing our descriptor leaves descriptor 0 open.
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : "'" + path + "'";
  // Non-blocking open: a FIFO nobody writes to must not hold the tool before it can say so.
  const Descriptor file(standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                      : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    error = name + " is a directory, not a file";
    return std::nullopt;
  }
  // An early refusal, before any byte is read. Pipes and devices report no useful size, so the
  // loop below counts again, which also catches a file that grows meanwhile.
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > maxBytes) {
    error = name + " is " + std::to_string(info.st_size) + " bytes, more than the " +
            std::to_string(maxBytes) + " this input takes";
    return std::nullopt;
  }
  // Blocking reads from here on: a pipe's writer may be slow, yet its data is wanted.
  if (!standardInput) {
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  }
  std::string contents;
  char chunk[ChunkBytes];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    // A signal that interrupted the read is no failure; the read is repeated.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) {
      return contents;
    }
    // Tested before appending, so `contents` stays within the limit; exactly `maxBytes` is still
    // accepted.
    if (contents.size() + static_cast<size_t>(got) > maxBytes) {
      error = name + " holds more than the " + std::to_string(maxBytes) + " bytes this input takes";
      return std::nullopt;
    }
    contents.append(chunk, static_cast<size_t>(got));
  }
}

} // namespace sim::files

namespace sim::files {

// `-` gets no special meaning here: it is looked up as a file name.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace sim::files
