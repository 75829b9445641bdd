#include "tool/cli/BootRun.h"

#include "tool/cli/BootFacts.h"
#include "tool/cli/ImageOption.h"
#include "tool/cli/Progress.h"
#include "tool/cli/Summary.h"
#include "tool/cli/TraceFile.h"
#include "tool/files/InputFile.h"
#include "tool/files/OutputFile.h"
#include "tool/files/RegisterFile.h"

#include <filesystem>
#include <span>

namespace sim::tool {

namespace {

// Lists the registers the boot touched and those the user named. One that is in both sets appears
// once, and one with no stored value is shown as 0.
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

// `path` is a reference, so the optional it is bound to must outlive the record. An empty optional
// means that this output was not asked for.
struct Output {
  const char* flag;
  const std::optional<std::string>& path;
  files::OutputFile file;
  bool toStdout = false;
};

// Two names of one file: the same inode, or one path spelt two ways for a file not there yet.
bool SameFile(const std::string& a, const std::string& b) {
  if (files::SameFile(a, b)) {
    return true;
  }
  // The error-code overload keeps a bad path from throwing. If d is an existing directory, d/x and
  // d/./x resolve to the same path even before x exists.
  std::error_code error;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

bool IsDevice(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // True for anything present that is not a regular file, /dev/null included, which is how two
  // outputs may both name it. A path that does not exist yet is no device.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

} // namespace

std::string StrictFailure(const BootFacts& facts) {
  // The first reason found is the one reported, so the order is a ranking. The test for unset
  // mismatches must also come before the dereference that follows it; a boot that issued no
  // mailbox command stops at that test.
  if (facts.consoleDead) {
    return "the console was dead: no output took the driver's text";
  }
  if (!facts.mismatches) {
    return "the mailbox commands walk neither table, so no field's read-back is known";
  }
  if (!facts.mismatches->empty()) {
    return "fields read back different from the values written";
  }
  if (!facts.modelFaults.empty()) {
    return "a device model saw a driver fault (" + facts.modelFaults.front().what + ")";
  }
  return "";
}

namespace {

// An output that would overwrite an input, or share a file or standard output with another
// output: the message naming both, else empty. Nothing is opened yet.
std::string Collision(std::span<Output* const> outputs, const Options& options) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const Output& b = *outputs[i];
    if (!b.path) {
      continue;
    }
    // Looking only at earlier outputs tests each pair once and puts the earlier flag first in the
    // message.
    for (size_t j = 0; j < i; ++j) {
      const Output& a = *outputs[j];
      if (!a.path) {
        continue;
      }
      if (a.toStdout && b.toStdout) {
        // The UART text is first in the list and goes to standard output by default, so another
        // output given as - usually meets it here, often without -o having been typed. Hence the
        // advice in place of the plain message.
        if (std::string(a.flag) == "-o") {
          return std::string(b.flag) + " '" + *b.path +
                 "' is standard output, where the UART text goes: give the UART text a file of "
                 "its own with -o FILE (-o /dev/null drops it)";
        }
        return std::string(a.flag) + " and " + b.flag + " both name standard output";
      }
      if (!a.toStdout && !b.toStdout && !IsDevice(*a.path) && SameFile(*a.path, *b.path)) {
        return std::string(a.flag) + " and " + b.flag + " both name '" + *b.path + "'";
      }
    }
    for (const auto& [flag, input] : options.inputs) {
      // Standard input has no file to overwrite, so - is skipped. Comparing existing files is
      // enough here, as an input has to exist before it can be destroyed.
      if (!b.toStdout && input != "-" && files::SameFile(*b.path, input)) {
        return std::string(b.flag) + " '" + *b.path + "' is the " + flag + " input '" + input +
               "': writing it would destroy it";
      }
    }
  }
  return {};
}

int ExitStatus(bool outputFailed, const BootFacts& facts, bool strict) {
  // The order is the precedence: a failed output hides everything else, a trap hides an error
  // status, and --strict matters only for a boot that would otherwise succeed.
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
  std::optional<ImageOption> image;
  if (options.imageFile) {
    std::string error;
    image = LoadImageOption(*options.imageFile, error);
    if (!image) {
      err << me << "--image: " << error << "\n";
      return ExitBadInput;
    }
  }
  static const std::optional<std::string> standardOutput = "-";
  Output uart{"-o", options.outputFile ? options.outputFile : standardOutput, {}};
  Output trace{"--trace", options.traceFile, {}};
  Output dump{"--dump", options.dumpFile, {}};
  Output usbOut{"--usb-out", options.usbOutFile, {}};
  Output summaryJson{"--summary-json", options.summaryJsonFile, {}};
  Output blocks{"--image-blocks", options.imageBlocksFile, {}};
  Output* outputs[] = {&uart, &trace, &dump, &usbOut, &summaryJson, &blocks};
  for (Output* output : outputs) {
    output->toStdout = output->path && files::IsStandardOutput(*output->path);
  }

  // Every output path is checked, and each bad one named, before the boot spends any time.
  if (const std::string collision = Collision(outputs, options); !collision.empty()) {
    err << me << collision << "\n";
    return ExitBadInput;
  }
  bool bad = false;
  for (Output* output : outputs) {
    std::string error;
    if (output->toStdout) {
      output->file.OpenStream(out);
    } else if (output->path && !output->file.Open(*output->path, error)) {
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
  std::optional<image::ImageEntry> imageEntry;
  if (image) {
    imageEntry.emplace(
        image->loaded,
        image::ImageRunOptions{options.imageRunLimit, blocks.path ? &image->blocks : nullptr});
  }
  const BootResult result =
      Boot(options.board, streamed ? &sink : nullptr, imageEntry ? &*imageEntry : nullptr);
  progress.Done();

  bool outputFailed = false;
  uart.file.Write(result.uart);
  if (std::string error; !uart.file.Commit(error)) {
    // A reader that went away (`| head`) took what it wanted: no fault, no message.
    if (!uart.file.ClosedPipe()) {
      err << me
          << (uart.toStdout ? "stdout: cannot write the " + std::to_string(result.uart.size()) +
                                  " bytes the UART sent"
                            : "-o: " + error)
          << "\n";
      outputFailed = true;
    }
  }
  BootFacts facts = GatherFacts(options, result);
  facts.hints.insert(facts.hints.begin(), options.layoutHints.begin(), options.layoutHints.end());
  err << SummaryText(facts, context.name);
  if (image) {
    err << ImageSummaryText(*image, options.board, result, context.usbBuild, context.name);
  }

  if (dump.file.IsOpen()) {
    dump.file.Write(DumpText(result, options.namedRegisters));
  }
  usbOut.file.Write(result.usb);
  if (blocks.file.IsOpen()) {
    blocks.file.Write(ImageBlocksText(*image));
  }
  for (Output* output : {&trace, &dump, &usbOut, &blocks}) {
    std::string error;
    if (output->file.IsOpen() && !output->file.Commit(error) && !output->file.ClosedPipe()) {
      err << me << output->flag << ": " << error << "\n";
      outputFailed = true;
    }
  }
  const int status = ExitStatus(outputFailed, facts, options.strict);
  if (summaryJson.file.IsOpen()) {
    // A file name need not be UTF-8; JSON text must be, so such bytes become U+FFFD.
    nlohmann::ordered_json summary = SummaryJson(facts, status);
    if (image) {
      summary["image"] = ImageSummaryJson(*image, options.board, result, context.usbBuild);
      summary["image"]["guest_blocks"] = imageEntry->GuestBlocks();
    }
    summaryJson.file.Write(summary.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                           "\n");
    std::string error;
    if (!summaryJson.file.Commit(error) && !summaryJson.file.ClosedPipe()) {
      err << me << "--summary-json: " << error << "\n";
      return ExitOutputFailed;
    }
  }
  if (status == ExitImageError && !result.stopped.empty()) {
    err << me << "the image did not return: " << result.stopped << "\n";
  } else if (status == ExitImageError) {
    err << me << "the image returned " << StatusName(facts.status) << "\n";
  } else if (status == ExitFieldsDiffer) {
    err << me << "--strict: " << StrictFailure(facts) << "\n";
  }
  return status;
}

} // namespace sim::tool
