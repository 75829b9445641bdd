#include "tool/commands/QemuCommand.h"

#include "model/devices/PciBus.h"
#include "src/Include/BuildSettings.h"
#include "tool/commands/ExitStatus.h"
#include "tool/files/OutputFile.h"
#include "tool/firmware/ConfigVariables.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/Insert.h"
#include "tool/firmware/Parse.h"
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

namespace sim::commands {

namespace {

using namespace sim::firmware;
using namespace sim::qemu;
namespace fs = std::filesystem;

constexpr int ExitNotDispatched = 1;
constexpr int ExitTrap = 3;

const char* const OvmfCode = "/usr/share/OVMF/OVMF_CODE_4M.fd";
const char* const OvmfVars = "/usr/share/OVMF/OVMF_VARS_4M.fd";
const char* const OvmfSecureCode = "/usr/share/OVMF/OVMF_CODE_4M.secboot.fd";
// The store with the distribution's keys enrolled, so secure boot is on from the first boot.
const char* const OvmfSecureVars = "/usr/share/OVMF/OVMF_VARS_4M.ms.fd";

// The build's file beside the tool: build/default/image/Korrin.ffs for build/default/korrin-sim.
std::string DefaultFfs(std::string_view tool) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const char* name = tool.find("usb") != std::string_view::npos          ? "KorrinUsb.ffs"
                     : tool.find("production") != std::string_view::npos ? "KorrinProduction.ffs"
                                                                         : "Korrin.ffs";
  return (self.parent_path() / "image" / name).string();
}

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

bool Write(const std::string& path, const Bytes& bytes, std::string& error) {
  files::OutputFile output;
  if (!output.Open(path, error)) {
    return false;
  }
  output.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return output.Commit(error);
}

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", value);
  return text;
}

} // namespace

CLI::App* AddQemuCommand(CLI::App& parent, QemuOptions& options, const BoardFlagsOn& boardFlags) {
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
  command->add_option("--ffs", options.ffs, "the driver's file")
      ->type_name("FILE")
      ->default_str("the build's, beside the tool");
  command->add_option("--code", options.code, "the firmware image to put it in")
      ->type_name("FILE")
      ->default_str(OvmfCode);
  command->add_option("--vars", options.vars, "the variables file to start from")
      ->type_name("FILE")
      ->default_str(OvmfVars);
  command
      ->add_option("--serial-log", options.serialLog,
                   "every byte of the serial line, the firmware's too")
      ->type_name("FILE");
  command
      ->add_option("--access-log", options.accessLog,
                   "the driver's accesses as QEMU logged them: each one to the configuration "
                   "window, and the UART register writes until the firmware's serial driver starts")
      ->type_name("FILE");
  command->add_option("--keep", options.keep, "keep the firmware and variables files built here")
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
      ->check(CLI::Range(1.0, 3600.0))
      ->default_str("60");
  command
      ->add_option("--linger", options.linger,
                   "seconds the serial log goes on after the stop (the boot manager's text)")
      ->check(CLI::Range(0.0, 600.0))
      ->default_str("0");
  options.board = boardFlags(*command, "");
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

int Boot(const QemuOptions& options, const Paths& paths, const std::string& me,
         const Interruption& interruption, std::ostream& out, std::ostream& err);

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

namespace {

int Boot(const QemuOptions& options, const Paths& paths, const std::string& me,
         const Interruption& interruption, std::ostream& out, std::ostream& err) {
  BoardChoice choice;
  if (std::string error; options.board && !options.board(choice, error)) {
    err << me << error << "\n";
    return ExitBadInput;
  }
  // What the run needs from outside comes first, before seconds of building.
  if (!FindProgram(options.qemu)) {
    err << me << options.qemu << ": no such program"
        << (options.qemu.find('/') == std::string::npos ? " on PATH" : "")
        << " (Debian package qemu-system-x86; or give --qemu PROGRAM)\n";
    return ExitBadInput;
  }
  files::OutputFile log;
  files::OutputFile accessLog;
  std::string error;
  if (!options.serialLog.empty() && !log.Open(options.serialLog, error)) {
    err << me << "--serial-log: " << error << "\n";
    return ExitBadInput;
  }
  if (!options.accessLog.empty() && !accessLog.Open(options.accessLog, error)) {
    err << me << "--access-log: " << error << "\n";
    return ExitBadInput;
  }

  // Everything QEMU sees is built and read back first: a file or image it would choke on is
  // refused here, with what was found.
  QemuRunPlan plan;
  std::string placed;
  ConfigVariables variables;
  std::optional<Scratch> scratch;
  try {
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
    std::optional<Scratch> made = Scratch::Make(options.keep, error);
    if (!made) {
      err << me << error << "\n";
      return ExitOutputFailed;
    }
    scratch.emplace(std::move(*made));
    const FirmwareCache cache(options.noCache         ? std::string()
                              : options.cache.empty() ? DefaultCacheFolder()
                                                      : options.cache);
    std::string origin;
    const BuiltFirmware built = Firmware(code, file, paths.code, paths.ffs, cache, origin, err, me);
    if (interruption.Interrupted()) {
      return ExitNotDispatched;
    }
    variables = ConfigVariablesOf(choice.board);
    Bytes store;
    try {
      store = WriteVariables(vars, guids::ConfigVendor, variables.remove, variables.add);
    } catch (const FormatError& failure) {
      throw FormatError(paths.vars + ": " + failure.what());
    }
    plan.code = scratch->File("code.fd");
    plan.vars = scratch->File("vars.fd");
    plan.accessLog = scratch->File("qemu.log");
    if (!Write(plan.code, built.image, error) || !Write(plan.vars, store, error)) {
      err << me << error << "\n";
      return ExitOutputFailed;
    }
    placed = "file " + built.file + " at " + Hex(built.fileOffset) + " of the DXE volume" + origin;
  } catch (const FormatError& failure) {
    err << me << "refused: " << failure.what() << "\n";
    return ExitBadInput;
  }
  plan.qemu = options.qemu;
  plan.secureBoot = options.secureBoot;
  plan.timeoutSeconds = options.timeout;
  plan.lingerSeconds = options.linger;
  plan.stopDescriptor = interruption.Descriptor();
  err << me << fs::path(paths.code).filename().string() << " with " << placed << "; "
      << fs::path(paths.vars).filename().string() << " with " << DescribeVariables(variables)
      << (options.secureBoot ? "; secure boot, SMM on" : "") << "\n";

  bool stdoutFailed = false;
  const QemuOutcome outcome = RunQemu(plan, [&](std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    stdoutFailed = stdoutFailed || !out;
  });
  if (log.IsOpen()) {
    log.Write(outcome.serial);
  }
  const DriverAccesses accesses = ReadDriverAccesses(
      ReadText(plan.accessLog), Settings::PciExpressBase, PciExpressWindow::WindowSize,
      outcome.end == QemuEnd::Exception ? outcome.textBytes : 0);
  if (accessLog.IsOpen()) {
    for (const std::string& line : accesses.lines) {
      accessLog.Write(line);
      accessLog.Write("\n");
    }
  }
  const bool accessed = accesses.windowReads + accesses.windowWrites != 0;
  const bool ran = outcome.driverSeen || accessed;

  // What happened, in one line.
  std::string what;
  int status = ExitNotDispatched;
  if (outcome.end == QemuEnd::NotStarted) {
    err << me << outcome.error << "\n";
    return ExitBadInput;
  }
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
    status = ran ? ExitOk : ExitNotDispatched;
    break;
  case QemuEnd::Exception:
    what += std::string("; then the firmware reported ") +
            (outcome.breakpoint ? "the breakpoint trap" : "an exception") + ": " +
            outcome.exception;
    status = outcome.breakpoint && ran ? ExitTrap : ExitNotDispatched;
    break;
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
  err << me << what << " (" << Seconds(outcome.endSeconds) << " in all)\n";
  int exit = status;
  if (log.IsOpen() && !log.Commit(error)) {
    err << me << "--serial-log: " << error << "\n";
    exit = ExitOutputFailed;
  }
  if (accessLog.IsOpen() && !accessLog.Commit(error)) {
    err << me << "--access-log: " << error << "\n";
    exit = ExitOutputFailed;
  }
  if (stdoutFailed) {
    err << me << "stdout: cannot write\n";
    exit = ExitOutputFailed;
  }
  return exit;
}

} // namespace

} // namespace sim::commands
