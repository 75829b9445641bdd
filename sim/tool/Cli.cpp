/*
 * Runs one simulated boot from the command line: the options choose the board, the UART output
 * goes to out and the summary to err, then the requested files are written and the outcome becomes
 * the exit status. A failed file write returns at once, so it takes precedence over a trap or an
 * image error.
 */
#include "Cli.h"

#include "Boot.h"
#include "Options.h"
#include "RegisterFile.h"
#include "Summary.h"

#include <fstream>
#include <string>

namespace {

using namespace sim::tool;

bool WriteFile(const std::string& path, const std::string& text, std::ostream& err,
               const char* flag) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) {
    err << "korrin-sim: " << flag << ": cannot write '" << path << "'\n";
    return false;
  }
  return true;
}

std::string TraceText(const std::vector<sim::Access>& trace) {
  std::string text;
  for (const sim::Access& access : trace) {
    text += sim::FormatAccess(access);
    text += '\n';
  }
  return text;
}

// Lists the registers the boot touched plus the named ones; one that merely holds a value is left
// out, and one without a value is shown as 0. The map merges a register that is both touched and
// named.
std::string DumpText(const sim::BootResult& result, const std::vector<sim::RegisterValue>& named) {
  std::map<sim::SidebandKey, uint32_t> dumped;
  auto valueOf = [&](sim::SidebandKey key) {
    auto it = result.registers.find(key);
    return it == result.registers.end() ? 0u : it->second;
  };
  for (const sim::SidebandKey& key : result.touched) {
    dumped[key] = valueOf(key);
  }
  for (const sim::RegisterValue& r : named) {
    dumped[{r.port, r.offset}] = valueOf({r.port, r.offset});
  }
  return FormatRegisters(dumped);
}

} // namespace

int RunKorrinSim(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    err << "korrin-sim: " << error << "\n";
    return ExitBadInput;
  }
  if (options.help) {
    out << UsageText;
    return ExitDone;
  }

  const sim::BootResult result = sim::Boot(options.board);
  // Written by length, so zero bytes in the output survive, and flushed so that it precedes the
  // summary when both streams share a terminal.
  out.write(result.uart.data(), static_cast<std::streamsize>(result.uart.size()));
  out.flush();
  err << Summary(result);

  if (options.traceFile &&
      !WriteFile(*options.traceFile, TraceText(result.trace), err, "--trace")) {
    return ExitBadInput;
  }
  if (options.dumpFile &&
      !WriteFile(*options.dumpFile, DumpText(result, options.namedRegisters), err, "--dump")) {
    return ExitBadInput;
  }
  if (options.usbOutFile && !WriteFile(*options.usbOutFile, result.usb, err, "--usb-out")) {
    return ExitBadInput;
  }
  // Tested before the status, so a trapped boot reports the trap whatever the status holds.
  if (result.trapped) {
    return ExitTrapped;
  }
  if (EfiIsError(result.status)) {
    // The stream belongs to the caller, so decimal output is restored after the hexadecimal
    // status.
    err << "korrin-sim: the image returned 0x" << std::hex << result.status << std::dec << "\n";
    return ExitImageError;
  }
  return ExitDone;
}
