#include "tool/qemu/Interruption.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sim::qemu {

namespace {

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gSignal = 0;
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[std::size(Caught)];

void OnSignal(int signal) {
  const int saved = errno;
  if (gSignal == 0) {
    gSignal = signal;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

} // namespace

Interruption::Interruption() {
  gSignal = 0;
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gPipe[0] = gPipe[1] = -1;
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(Caught); ++i) {
    ::sigaction(Caught[i], &action, &gPrevious[i]);
  }
}

Interruption::~Interruption() {
  for (size_t i = 0; i < std::size(Caught); ++i) {
    ::sigaction(Caught[i], &gPrevious[i], nullptr);
  }
  for (int& fd : gPipe) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
}

int Interruption::Descriptor() const {
  return gPipe[0];
}

int Interruption::Signal() const {
  return gSignal;
}

std::string SignalName(int signal) {
  switch (signal) {
  case SIGINT:
    return "SIGINT";
  case SIGTERM:
    return "SIGTERM";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "signal " + std::to_string(signal);
  }
}

} // namespace sim::qemu
