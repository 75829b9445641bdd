#include "tool/commands/QemuCommand.h"

#include "model/devices/PciBus.h"
#include "src/Include/BuildSettings.h"
#include "tool/commands/ExitStatus.h"
#include "tool/firmware/ConfigVariables.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/Insert.h"
#include "tool/firmware/Parse.h"
#include "tool/flags/Number.h"
#include "tool/qemu/FirmwareCache.h"
#include "tool/qemu/FirmwarePair.h"
#include "tool/qemu/Interruption.h"
#include "tool/qemu/QemuAccesses.h"
#include "tool/qemu/QemuRun.h"
#include "tool/qemu/Scratch.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace sim::commands {

namespace {

using namespace sim::firmware;
using namespace sim::qemu;
namespace fs = std::filesystem;

// Used beside the shared statuses 0, 2 and 4, so neither of these may take one of those values.
// Despite its name, 1 also covers a driver that did run but whose machine timed out, quit or hit
// another exception.
constexpr int ExitNotDispatched = 1;
constexpr int ExitTrap = 3;

const char* const OvmfCode = "/usr/share/OVMF/OVMF_CODE_4M.fd";
const char* const OvmfVars = "/usr/share/OVMF/OVMF_VARS_4M.fd";
const char* const OvmfSecureCode = "/usr/share/OVMF/OVMF_CODE_4M.secboot.fd";
// The store with the distribution's keys enrolled, so secure boot is on from the first boot.
const char* const OvmfSecureVars = "/usr/share/OVMF/OVMF_VARS_4M.ms.fd";

// The build's file beside the tool: build/default/image/Korrin.ffs for build/default/korrin-sim.
std::string DefaultFfs(std::string_view tool) {
  // On Linux this link leads to the running program whatever the working directory or the way it
  // was started. If it cannot be read the path is empty and the result is relative, such as
  // "image/Korrin.ffs". The build is told from the tool's name, with "usb" looked for first.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const char* name = tool.find("usb") != std::string_view::npos          ? "KorrinUsb.ffs"
                     : tool.find("production") != std::string_view::npos ? "KorrinProduction.ffs"
                                                                         : "Korrin.ffs";
  return (self.parent_path() / "image" / name).string();
}

// A file that cannot be opened gives an empty string, so a run that left no access log counts as
// one without accesses.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The driver's accesses in a line: what shows it ran when it printed nothing.
std::string DescribeAccesses(const DriverAccesses& accesses) {
  return std::to_string(accesses.windowWrites + accesses.windowReads) +
         " accesses to the configuration window (" + std::to_string(accesses.windowWrites) +
         " writes, " + std::to_string(accesses.windowReads) + " reads) and " +
         std::to_string(accesses.uartWrites) + " UART register writes (" +
         std::to_string(accesses.uartBytesSent) + " bytes sent)";
}

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", value);
  return text;
}

} // namespace

CLI::App* AddQemuCommand(CLI::App& parent, QemuOptions& options) {
  CLI::App* command = parent.add_subcommand(
      "qemu", "Boot QEMU's q35 under OVMF with the driver dispatched from the firmware volume");
  command->footer(
      "Examples:\n"
      "  korrin-sim qemu --pnp 4             the driver's text under real firmware\n"
      "  korrin-sim qemu --secure-boot       the same with secure boot on\n"
      "  korrin-sim qemu --no-setup --no-recovery   where the assertion stops it\n"
      "Exit status: 0 the boot manager started; 1 the driver never dispatched, or the "
      "run\nended another way; 2 bad input, nothing booted; 3 the firmware reported the "
      "breakpoint\ntrap; 4 an output or the scratch folder could not be written. On SIGINT, "
      "SIGTERM or\nSIGHUP QEMU is ended and the scratch folder removed before the tool goes by "
      "the signal.");
  command->add_flag("--secure-boot", options.secureBoot,
                    "the secure-boot firmware (SMM on) and its variables with keys enrolled");
  options.paths.AddInput(*command, "--ffs", options.ffs, "the driver's file")
      ->default_str("the build's, beside the tool");
  options.paths.AddInput(*command, "--code", options.code, "the firmware image to put it in")
      ->default_str(OvmfCode);
  options.paths.AddInput(*command, "--vars", options.vars, "the variables file to start from")
      ->default_str(OvmfVars);
  options.paths.AddOutput(*command, "--serial-log", options.serialLog,
                          "every byte of the serial line, the firmware's too");
  options.paths.AddOutput(*command, "--access-log", options.accessLog,
                          "the driver's accesses as QEMU logged them: each one to the "
                          "configuration window, and the UART register writes until the "
                          "firmware's serial driver starts");
  command
      ->add_option("--keep", options.keep,
                   "keep the firmware and variables files built here (code.fd, vars.fd, and "
                   "QEMU's log qemu.log)")
      ->check([](const std::string& path) { return path.empty() ? "the path is empty" : ""; })
      ->type_name("DIR");
  CLI::Option* cache =
      command
          ->add_option("--cache", options.cache,
                       "the built firmware kept between runs, by the SHA-256 of the code image, "
                       "the driver's file and this tool's version")
          ->type_name("DIR")
          ->default_str("$XDG_CACHE_HOME/korrin-sim/firmware or ~/.cache/korrin-sim/firmware");
  command->add_flag("--no-cache", options.noCache, "build the firmware every run, keep nothing")
      ->excludes(cache);
  command->add_option("--qemu", options.qemu, "the emulator")->default_str(options.qemu);
  command->add_option("--timeout", options.timeout, "seconds before the machine is stopped")
      ->check(flags::SecondsFrom(1, 3600))
      ->default_str("60");
  command
      ->add_option("--linger", options.linger,
                   "seconds the serial log goes on after the stop (the boot manager's text)")
      ->check(flags::SecondsFrom(0, 600))
      ->default_str("0");
  options.variables.emplace(*command, options.paths);
  return command;
}

namespace {

// The firmware the run boots: from the cache when it holds it, else built and kept there.
BuiltFirmware Firmware(const Bytes& code, const Bytes& file, const std::string& codePath,
                       const std::string& ffsPath, const FirmwareCache& cache, std::string& origin,
                       std::ostream& err, const std::string& me) {
  const std::string key = FirmwareCache::Key(code, file);
  if (std::optional<BuiltFirmware> kept = cache.Find(key)) {
    origin = " (from the cache)";
    return std::move(*kept);
  }
  Insertion insertion;
  try {
    insertion = InsertFile(code, file);
  } catch (const FormatError& failure) {
    throw FormatError(codePath + " with " + ffsPath + ": " + failure.what());
  }
  BuiltFirmware built{std::move(insertion.image), insertion.name.Text(), insertion.fileOffset};
  if (std::string error; !cache.Folder().empty() && !cache.Keep(key, built, error)) {
    err << me << "the built firmware is not kept (" << error << "); the next run builds it again\n";
  }
  origin = cache.Folder().empty() ? "" : " (built, kept in the cache)";
  return built;
}

struct Paths {
  std::string ffs;
  std::string code;
  std::string vars;
};

// The files QEMU is given, made in the scratch folder (--keep's, or a fresh one).
struct MachineFiles {
  files::Output* code = nullptr;
  files::Output* vars = nullptr;
};

// Every file of the run in the command's files: the inputs (the defaults too), the logs, and the
// firmware and variables files made in the scratch folder (--keep's, which must not name an input
// either); QEMU's own log there is QEMU's to write. False with the message on `err`; `status` the
// exit status then.
bool OpenFiles(const QemuOptions& options, const Paths& paths, std::optional<Scratch>& scratch,
               files::CommandFiles& io, MachineFiles& made, const std::string& me,
               std::ostream& err, int& status) {
  options.paths.AddTo(io);
  for (const auto& [flag, given, path] : {std::tuple{"--ffs", &options.ffs, &paths.ffs},
                                          std::tuple{"--code", &options.code, &paths.code},
                                          std::tuple{"--vars", &options.vars, &paths.vars}}) {
    if (given->empty()) {
      io.AddInput(flag, *path);
    }
  }
  io.TakeStdout("the driver's serial text");
  const bool kept = !options.keep.empty();
  auto keptFile = [&](const char* name) { return (fs::path(options.keep) / name).string(); };
  if (kept) {
    made.code = &io.AddOutput("--keep", keptFile("code.fd"));
    made.vars = &io.AddOutput("--keep", keptFile("vars.fd"));
    io.AddWrittenElsewhere("--keep", keptFile("qemu.log"));
  }
  status = ExitBadInput;
  if (const std::string broken = io.Check(); !broken.empty()) {
    err << me << broken << "\n";
    return false;
  }
  std::string error;
  std::optional<Scratch> folder = Scratch::Make(options.keep, error);
  if (!folder) {
    err << me << error << "\n";
    status = ExitOutputFailed;
    return false;
  }
  scratch.emplace(std::move(*folder));
  if (!kept) {
    made.code = &io.AddOutput("the scratch folder", scratch->File("code.fd"));
    made.vars = &io.AddOutput("the scratch folder", scratch->File("vars.fd"));
  }
  return io.Open(me, err);
}

// The firmware with the driver's file in its DXE volume (from the cache when it holds it), and
// the variables file, both read back before QEMU sees them; a FormatError says what a file it
// would choke on holds. Empty code when the run was interrupted meanwhile.
struct MachineImages {
  Bytes code;
  Bytes vars;
  std::string placed;
  ConfigVariables variables;
};

MachineImages BuildMachine(const QemuOptions& options, const Paths& paths, const BoardConfig& board,
                           const Interruption& interruption, const std::string& me,
                           std::ostream& err) {
  Bytes file;
  try {
    file = ReadFirmwareInput(paths.ffs);
  } catch (const FormatError& failure) {
    throw FormatError(std::string(failure.what()) +
                      (options.ffs.empty() ? " (build it: cmake --build --preset default; or "
                                             "give --ffs FILE)"
                                           : ""));
  }
  const Bytes code = ReadFirmwareInput(paths.code);
  const Bytes vars = ReadFirmwareInput(paths.vars);
  if (const std::optional<std::string> mismatch =
          MismatchedVariables(paths.code, code.size(), paths.vars, vars.size(),
                              {fs::path(paths.code).parent_path().string(),
                               fs::path(OvmfVars).parent_path().string()})) {
    throw FormatError(*mismatch);
  }
  const FirmwareCache cache(options.noCache         ? std::string()
                            : options.cache.empty() ? DefaultCacheFolder()
                                                    : options.cache);
  std::string origin;
  BuiltFirmware built = Firmware(code, file, paths.code, paths.ffs, cache, origin, err, me);
  MachineImages machine;
  if (interruption.Interrupted()) {
    return machine;
  }
  machine.code = std::move(built.image);
  machine.placed =
      "file " + built.file + " at " + Hex(built.fileOffset) + " of the DXE volume" + origin;
  machine.variables = ConfigVariablesOf(board);
  try {
    machine.vars =
        WriteVariables(vars, guids::ConfigVendor, machine.variables.remove, machine.variables.add);
  } catch (const FormatError& failure) {
    throw FormatError(paths.vars + ": " + failure.what());
  }
  return machine;
}

// Written and renamed into place before QEMU starts, as it reads them at once.
bool WriteMachine(const MachineImages& machine, const MachineFiles& made, const std::string& me,
                  std::ostream& err) {
  for (const auto& [output, bytes] :
       {std::pair{made.code, &machine.code}, std::pair{made.vars, &machine.vars}}) {
    output->Write(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (std::string error; !output->Commit(error)) {
      err << me << error << "\n";
      return false;
    }
  }
  return true;
}

// What happened, in one line, and the exit status it means.
int Describe(const QemuOutcome& outcome, const DriverAccesses& accesses,
             const Interruption& interruption, std::string& what) {
  const bool accessed = accesses.windowReads + accesses.windowWrites != 0;
  const bool ran = outcome.driverSeen || accessed;
  if (outcome.driverSeen) {
    what = "dispatched: the driver's text began after " + Seconds(outcome.firstTextSeconds) + ", " +
           std::to_string(outcome.textBytes) + " bytes of it";
  } else if (accessed && outcome.textBytes == 0) {
    what = "dispatched: the driver printed nothing";
  } else if (accessed) {
    what = "dispatched: no driver text, but " + std::to_string(outcome.textBytes) +
           " bytes before the firmware's";
  } else {
    what = "not dispatched: no driver text (" + std::to_string(outcome.textBytes) +
           " bytes before the firmware's) and no access of the driver's";
  }
  if (accessed) {
    what += "; QEMU saw " + DescribeAccesses(accesses);
  }
  switch (outcome.end) {
  case QemuEnd::BootManager:
    what += "; then the boot manager started";
    return ran ? ExitOk : ExitNotDispatched;
  case QemuEnd::Exception:
    what += std::string("; then the firmware reported ") +
            (outcome.breakpoint ? "the breakpoint trap" : "an exception") + ": " +
            outcome.exception;
    return outcome.breakpoint && ran ? ExitTrap : ExitNotDispatched;
  case QemuEnd::Exited:
    what += "; then QEMU left (status " + std::to_string(outcome.qemuStatus) + ")" +
            (outcome.error.empty() ? "" : ": " + outcome.error);
    break;
  case QemuEnd::TimedOut:
    what += "; the machine was stopped at the time-out";
    break;
  case QemuEnd::Interrupted:
    what += "; the machine was stopped by " + SignalName(interruption.Signal());
    break;
  case QemuEnd::NotStarted:
    break;
  }
  return ExitNotDispatched;
}

// Runs the machine: the driver's text to stdout as it comes, each log to its file.
int Run(const QemuRunPlan& plan, files::CommandFiles& io, const Interruption& interruption,
        const std::string& me, std::ostream& out, std::ostream& err) {
  bool stdoutFailed = false;
  const QemuOutcome outcome = RunQemu(plan, [&](std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    stdoutFailed = stdoutFailed || !out;
  });
  if (outcome.end == QemuEnd::NotStarted) {
    err << me << outcome.error << "\n";
    return ExitBadInput;
  }
  if (files::Output* log = io.Find("--serial-log")) {
    log->Write(outcome.serial);
  }
  const DriverAccesses accesses = ReadDriverAccesses(
      ReadText(plan.accessLog), Settings::PciExpressBase, PciExpressWindow::WindowSize,
      outcome.end == QemuEnd::Exception ? outcome.textBytes : 0);
  if (files::Output* log = io.Find("--access-log")) {
    for (const std::string& line : accesses.lines) {
      log->Write(line);
      log->Write("\n");
    }
  }
  std::string what;
  int status = Describe(outcome, accesses, interruption, what);
  err << me << what << " (" << Seconds(outcome.endSeconds) << " in all)\n";
  if (!io.CommitAll(me, err)) {
    status = ExitOutputFailed;
  }
  if (stdoutFailed) {
    err << me << "stdout: cannot write\n";
    status = ExitOutputFailed;
  }
  return status;
}

int Boot(const QemuOptions& options, const Paths& paths, const std::string& me,
         const Interruption& interruption, std::ostream& out, std::ostream& err) {
  BoardConfig board;
  if (!options.variables->ResolveNoting(board, me, err)) {
    return ExitBadInput;
  }
  // What the run needs from outside comes first, before seconds of building.
  if (!FindProgram(options.qemu)) {
    err << me << options.qemu << ": no such program"
        << (options.qemu.find('/') == std::string::npos ? " on PATH" : "")
        << " (Debian package qemu-system-x86; or give --qemu PROGRAM)\n";
    return ExitBadInput;
  }
  files::CommandFiles io(out);
  std::optional<Scratch> scratch;
  MachineFiles made;
  if (int status = ExitBadInput; !OpenFiles(options, paths, scratch, io, made, me, err, status)) {
    return status;
  }
  MachineImages machine;
  try {
    machine = BuildMachine(options, paths, board, interruption, me, err);
  } catch (const FormatError& failure) {
    err << me << "refused: " << failure.what() << "\n";
    return ExitBadInput;
  }
  if (interruption.Interrupted()) {
    return ExitNotDispatched;
  }
  if (!WriteMachine(machine, made, me, err)) {
    return ExitOutputFailed;
  }
  QemuRunPlan plan;
  plan.code = made.code->Path();
  plan.vars = made.vars->Path();
  plan.accessLog = scratch->File("qemu.log");
  plan.qemu = options.qemu;
  plan.secureBoot = options.secureBoot;
  plan.timeoutSeconds = options.timeout;
  plan.lingerSeconds = options.linger;
  plan.stopDescriptor = interruption.Descriptor();
  err << me << fs::path(paths.code).filename().string() << " with " << machine.placed << "; "
      << fs::path(paths.vars).filename().string() << " with "
      << DescribeVariables(machine.variables) << (options.secureBoot ? "; secure boot, SMM on" : "")
      << "\n";
  return Run(plan, io, interruption, me, out, err);
}

} // namespace

int RunQemuCommand(const QemuOptions& options, std::string_view tool, std::ostream& out,
                   std::ostream& err) {
  const std::string me = std::string(tool) + " qemu: ";
  Paths paths;
  paths.ffs = options.ffs.empty() ? DefaultFfs(tool) : options.ffs;
  paths.code = !options.code.empty() ? options.code
               : options.secureBoot  ? OvmfSecureCode
                                     : OvmfCode;
  paths.vars = !options.vars.empty() ? options.vars
               : options.secureBoot  ? OvmfSecureVars
                                     : OvmfVars;
  int status = ExitOk;
  int signal = 0;
  {
    const Interruption interruption;
    status = Boot(options, paths, me, interruption, out, err);
    signal = interruption.Signal();
  }
  if (signal != 0) {
    // QEMU is ended and the scratch folder gone: the tool goes as the signal says, as it does
    // on any signal.
    err << me << "interrupted by " << SignalName(signal)
        << ": QEMU ended, the scratch folder removed\n";
    err.flush();
    std::raise(signal);
    return InterruptedStatus(signal);
  }
  return status;
}

} // namespace sim::commands
