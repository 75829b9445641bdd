#include "tool/cli/BootRun.h"

#include "tool/cli/BootFacts.h"
#include "tool/cli/Progress.h"
#include "tool/cli/Summary.h"
#include "tool/cli/TraceFile.h"
#include "tool/files/OutputFile.h"
#include "tool/files/RegisterFile.h"

#include <filesystem>

namespace sim::tool {

namespace {

std::string DumpText(const BootResult& result, const std::vector<RegisterValue>& named) {
  SidebandValues dumped;
  auto valueOf = [&](SidebandKey key) {
    auto it = result.registers.find(key);
    return it == result.registers.end() ? 0u : it->second;
  };
  for (const SidebandKey& key : result.touched) {
    dumped[key] = valueOf(key);
  }
  for (const RegisterValue& r : named) {
    dumped[{r.port, r.offset}] = valueOf({r.port, r.offset});
  }
  return files::FormatRegisters(dumped);
}

struct Output {
  const char* flag;
  const std::optional<std::string>& path;
  files::OutputFile file;
};

// Two flags naming one file would each clobber the other's bytes.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) {
    return true;
  }
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

bool IsDevice(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// Why --strict fails this boot, or "" when it passes.
std::string StrictFailure(const BootFacts& facts) {
  if (facts.consoleDead) {
    return "the console was dead: no output took the driver's text";
  }
  if (!facts.mismatches) {
    return "the mailbox commands walk neither table, so no field's read-back is known";
  }
  if (!facts.mismatches->empty()) {
    return "fields read back different from the values written";
  }
  return "";
}

int ExitStatus(bool outputFailed, const BootFacts& facts, bool strict) {
  if (outputFailed) {
    return ExitOutputFailed;
  }
  if (facts.trapped) {
    return ExitTrapped;
  }
  if (EfiIsError(facts.status)) {
    return ExitImageError;
  }
  if (strict && !StrictFailure(facts).empty()) {
    return ExitFieldsDiffer;
  }
  return ExitDone;
}

} // namespace

int RunBoot(const ToolContext& context, const Options& options, std::ostream& out,
            std::ostream& err) {
  const std::string me = std::string(context.name) + ": ";
  Output trace{"--trace", options.traceFile, {}};
  Output dump{"--dump", options.dumpFile, {}};
  Output usbOut{"--usb-out", options.usbOutFile, {}};
  Output summaryJson{"--summary-json", options.summaryJsonFile, {}};
  Output* outputs[] = {&trace, &dump, &usbOut, &summaryJson};

  // Every output path is checked, and each bad one named, before the boot spends any time.
  for (size_t i = 0; i < std::size(outputs); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const Output& a = *outputs[j];
      const Output& b = *outputs[i];
      if (a.path && b.path && !IsDevice(*a.path) && SameFile(*a.path, *b.path)) {
        err << me << a.flag << " and " << b.flag << " both name '" << *b.path << "'\n";
        return ExitBadInput;
      }
    }
  }
  bool bad = false;
  for (Output* output : outputs) {
    std::string error;
    if (output->path && !output->file.Open(*output->path, error)) {
      err << me << output->flag << ": " << error << "\n";
      bad = true;
    }
  }
  if (bad) {
    return ExitBadInput;
  }

  Progress progress(err, std::string(context.name), context.progress);
  TraceFile sink(trace.file.IsOpen() ? &trace.file : nullptr, progress);
  const bool streamed = trace.file.IsOpen() || context.progress;
  const BootResult result = Boot(options.board, streamed ? &sink : nullptr);
  progress.Done();

  bool outputFailed = false;
  out.write(result.uart.data(), static_cast<std::streamsize>(result.uart.size()));
  out.flush();
  if (!out) {
    err << me << "stdout: cannot write the " << result.uart.size() << " bytes the UART sent\n";
    outputFailed = true;
  }
  const BootFacts facts = GatherFacts(options, result);
  err << SummaryText(facts, context.name);

  if (dump.file.IsOpen()) {
    dump.file.Write(DumpText(result, options.namedRegisters));
  }
  usbOut.file.Write(result.usb);
  for (Output* output : {&trace, &dump, &usbOut}) {
    std::string error;
    if (output->file.IsOpen() && !output->file.Commit(error)) {
      err << me << output->flag << ": " << error << "\n";
      outputFailed = true;
    }
  }
  const int status = ExitStatus(outputFailed, facts, options.strict);
  if (summaryJson.file.IsOpen()) {
    // A file name need not be UTF-8; JSON text must be, so such bytes become U+FFFD.
    summaryJson.file.Write(
        SummaryJson(facts, status).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n");
    std::string error;
    if (!summaryJson.file.Commit(error)) {
      err << me << "--summary-json: " << error << "\n";
      return ExitOutputFailed;
    }
  }
  if (status == ExitImageError) {
    err << me << "the image returned " << StatusName(facts.status) << "\n";
  } else if (status == ExitFieldsDiffer) {
    err << me << "--strict: " << StrictFailure(facts) << "\n";
  }
  return status;
}

} // namespace sim::tool
