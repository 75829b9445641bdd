#include "tool/qemu/QemuRun.h"

#include "tool/qemu/QemuAccesses.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim::qemu {

namespace {

// Where the firmware's own words begin after the driver's: the boot manager's console clears
// the screen first, and names each boot option; an exception handler reports on the same line.
constexpr std::string_view BootManagerMarks[] = {"\x1b[2J", "BdsDxe: "};
constexpr std::string_view ExceptionMark = "!!!! X64 Exception Type - ";
constexpr std::string_view BreakpointType = "03(#BP";
constexpr size_t LongestMark = 26;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  void CloseEnd(int end) {
    ::close(fds[end]);
    fds[end] = -1;
  }
};

// The first firmware mark in `serial` from `from` on, or npos.
size_t FirstMark(const std::string& serial, size_t from, bool& exception) {
  size_t best = std::string::npos;
  for (std::string_view mark : BootManagerMarks) {
    best = std::min(best, serial.find(mark, from));
  }
  const size_t trap = serial.find(ExceptionMark, from);
  exception = trap != std::string::npos && trap <= best;
  return std::min(best, trap);
}

// Starts `argv` with the pipes as its standard streams; it is killed should this process die
// first. The pid, or -1 with errno set.
pid_t Start(const std::vector<char*>& argv, int in, int out, int err) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) {
    return pid;
  }
  // The child: only calls that are safe after fork, then the program.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent || ::dup2(in, 0) < 0 ||
      ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    ::_exit(127);
  }
  ::execv(argv[0], argv.data());
  const int failed = errno;
  [[maybe_unused]] const ssize_t written = ::write(2, "\0", 1); // marks a failed exec
  ::_exit(failed == ENOENT ? 127 : 126);
}

// Ends QEMU: asked first (it writes out its log), killed when it does not go.
int Stop(pid_t pid) {
  int status = 0;
  ::kill(pid, SIGTERM);
  const Clock::time_point asked = Clock::now();
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Since(asked) > 2) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(10000);
  }
  return status;
}

} // namespace

std::optional<std::string> FindProgram(const std::string& name) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (name.find('/') != std::string::npos) {
    return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::vector<std::string> QemuArguments(const QemuRunPlan& plan) {
  std::vector<std::string> args = {plan.qemu, "-machine",    plan.secureBoot ? "q35,smm=on" : "q35",
                                   "-accel",  "tcg",         "-m",
                                   "256",     "-nodefaults", "-display",
                                   "none",    "-no-reboot",  "-serial",
                                   "stdio"};
  if (plan.secureBoot) {
    args.insert(args.end(), {"-global", "driver=cfi.pflash01,property=secure,value=on"});
  }
  args.insert(args.end(), {"-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + plan.code,
                           "-drive", "if=pflash,format=raw,unit=1,file=" + plan.vars});
  if (!plan.accessLog.empty()) {
    const std::vector<std::string> log = AccessLogArguments(plan.accessLog);
    args.insert(args.end(), log.begin(), log.end());
  }
  return args;
}

QemuOutcome RunQemu(const QemuRunPlan& plan, const std::function<void(std::string_view)>& text) {
  QemuOutcome outcome;
  Pipe serial;
  Pipe messages;
  Pipe input;
  if (::pipe2(serial.fds, O_CLOEXEC) != 0 || ::pipe2(messages.fds, O_CLOEXEC) != 0 ||
      ::pipe2(input.fds, O_CLOEXEC) != 0) {
    outcome.error = std::string("pipe: ") + std::strerror(errno);
    return outcome;
  }
  const std::optional<std::string> program = FindProgram(plan.qemu);
  if (!program) {
    outcome.error = plan.qemu + ": no such program (Debian package qemu-system-x86)";
    return outcome;
  }
  std::vector<std::string> args = QemuArguments(plan);
  args[0] = *program;
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t pid = Start(argv, input.fds[0], serial.fds[1], messages.fds[1]);
  if (pid < 0) {
    outcome.error = plan.qemu + ": " + std::strerror(errno);
    return outcome;
  }
  serial.CloseEnd(1);
  messages.CloseEnd(1);
  input.CloseEnd(0);

  size_t handed = 0;     // serial bytes given to `text`
  bool stopping = false; // a mark was seen; reading on only for the log
  double stopAt = 0;
  bool serialOpen = true;
  bool messagesOpen = true;
  std::string said;
  while (serialOpen || messagesOpen) {
    const double now = Since(start);
    if (now >= plan.timeoutSeconds && !stopping) {
      outcome.end = QemuEnd::TimedOut;
      break;
    }
    if (stopping && now >= stopAt) {
      break;
    }
    pollfd fds[3] = {{serialOpen ? serial.fds[0] : -1, POLLIN, 0},
                     {messagesOpen ? messages.fds[0] : -1, POLLIN, 0},
                     {plan.stopDescriptor, POLLIN, 0}};
    const double until = stopping ? stopAt : plan.timeoutSeconds;
    const int wait = static_cast<int>(std::max(1.0, (until - now) * 1000));
    if (::poll(fds, 3, std::min(wait, 200)) < 0 && errno != EINTR) {
      break;
    }
    if (fds[2].revents != 0) {
      outcome.end = QemuEnd::Interrupted;
      break;
    }
    char buffer[4096];
    if (fds[1].revents != 0) {
      const ssize_t got = ::read(messages.fds[0], buffer, sizeof buffer);
      if (got <= 0) {
        messagesOpen = false;
      } else {
        said.append(buffer, static_cast<size_t>(got));
      }
    }
    if (fds[0].revents == 0) {
      continue;
    }
    const ssize_t got = ::read(serial.fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      serialOpen = false;
      continue;
    }
    if (outcome.firstTextSeconds < 0) {
      outcome.firstTextSeconds = Since(start);
    }
    outcome.serial.append(buffer, static_cast<size_t>(got));
    if (stopping) {
      continue;
    }
    bool exception = false;
    const size_t from = handed > LongestMark ? handed - LongestMark : 0;
    const size_t mark = FirstMark(outcome.serial, from, exception);
    if (mark != std::string::npos) {
      text(std::string_view(outcome.serial).substr(handed, mark - handed));
      handed = outcome.textBytes = mark;
      stopping = true;
      outcome.end = exception ? QemuEnd::Exception : QemuEnd::BootManager;
      stopAt = Since(start) + std::max(exception ? plan.afterTrapSeconds : 0.0, plan.lingerSeconds);
      continue;
    }
    // Hold back what could be the start of a mark cut by the read.
    const size_t safe =
        outcome.serial.size() > LongestMark ? outcome.serial.size() - LongestMark : 0;
    if (safe > handed) {
      text(std::string_view(outcome.serial).substr(handed, safe - handed));
      handed = safe;
    }
  }
  int status = 0;
  const bool left = !serialOpen && !messagesOpen && outcome.end != QemuEnd::Interrupted;
  const bool ended = outcome.end == QemuEnd::TimedOut || outcome.end == QemuEnd::Interrupted;
  if (::waitpid(pid, &status, left ? 0 : WNOHANG) == pid) {
    outcome.qemuStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    Stop(pid);
  }
  if (!stopping && !ended) {
    outcome.end = QemuEnd::Exited;
  }
  if (!stopping) {
    text(std::string_view(outcome.serial).substr(handed));
    outcome.textBytes = outcome.serial.size();
  }
  outcome.endSeconds = Since(start);
  outcome.driverSeen =
      std::string_view(outcome.serial).substr(0, outcome.textBytes).find(DriverStartLine) !=
      std::string_view::npos;
  if (outcome.end == QemuEnd::Exception) {
    const size_t at = outcome.textBytes;
    const size_t lineEnd = outcome.serial.find_first_of("\r\n", at);
    outcome.exception =
        outcome.serial.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
    outcome.breakpoint = outcome.serial.compare(at + ExceptionMark.size(), BreakpointType.size(),
                                                BreakpointType) == 0;
  }
  if (!said.empty() && said.front() == '\0') {
    outcome.end = QemuEnd::NotStarted; // the exec failed: no such program there
    said = plan.qemu + ": cannot be run (" +
           (outcome.qemuStatus == 127 ? "not found" : "not executable") + ")";
  }
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) {
    said.pop_back();
  }
  outcome.error = said;
  return outcome;
}

} // namespace sim::qemu
