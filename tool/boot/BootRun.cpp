#include "tool/boot/BootRun.h"

#include "tool/boot/BootFacts.h"
#include "tool/boot/ImageOption.h"
#include "tool/boot/Progress.h"
#include "tool/boot/Summary.h"
#include "tool/boot/TraceFile.h"
#include "tool/files/RegisterFile.h"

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
    return ExitStrictFailed;
  }
  return ExitDone;
}

// The boot itself, its trace streamed as it runs and a progress line on a terminal.
BootResult RunTheBoot(const ToolContext& context, const BootOptions& options,
                      const BootOutputs& outputs, image::ImageEntry* imageEntry,
                      std::ostream& err) {
  Progress progress(err, std::string(context.name), context.progress);
  TraceFile sink(outputs.trace, progress);
  const bool streamed = outputs.trace != nullptr || context.progress;
  const BootResult result = Boot(options.board, streamed ? &sink : nullptr, imageEntry);
  progress.Done();
  return result;
}

// Commits one output; false, with the message on `err`, when it could not be written.
bool Committed(files::Output* output, const std::string& me, std::ostream& err) {
  std::string error;
  if (output == nullptr || output->Commit(error)) {
    return true;
  }
  err << me << error << "\n";
  return false;
}

// The UART text first, so a reader of stdout sees it before the summary on stderr.
bool WriteUart(const BootResult& result, files::Output& uart, const std::string& me,
               std::ostream& err) {
  uart.Write(result.uart);
  std::string error;
  if (uart.Commit(error)) {
    return true;
  }
  err << me
      << (uart.ToStdout() ? "stdout: cannot write the " + std::to_string(result.uart.size()) +
                                " bytes the UART sent"
                          : error)
      << "\n";
  return false;
}

void WriteSummaryJson(const BootFacts& facts, int status, const std::optional<ImageOption>& image,
                      const image::ImageEntry* imageEntry, const BootOptions& options,
                      const BootResult& result, bool usbBuild, files::Output& output) {
  nlohmann::ordered_json summary = SummaryJson(facts, status);
  if (image) {
    summary["image"] = ImageSummaryJson(*image, options.board, result, usbBuild);
    summary["image"]["guest_blocks"] = imageEntry->GuestBlocks();
  }
  // A file name need not be UTF-8; JSON text must be, so such bytes become U+FFFD.
  output.Write(summary.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

} // namespace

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
  if (!facts.modelFaults.empty()) {
    return "a device model saw a driver fault (" + facts.modelFaults.front().what + ")";
  }
  return "";
}

int RunBoot(const ToolContext& context, const BootOptions& options, const BootOutputs& outputs,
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
  std::optional<image::ImageEntry> imageEntry;
  if (image) {
    imageEntry.emplace(image->loaded,
                       image::ImageRunOptions{options.imageRunLimit,
                                              outputs.imageBlocks ? &image->blocks : nullptr});
  }
  const BootResult result =
      RunTheBoot(context, options, outputs, imageEntry ? &*imageEntry : nullptr, err);
  bool outputFailed = !WriteUart(result, *outputs.uart, me, err);
  BootFacts facts = GatherFacts(options, result);
  facts.hints.insert(facts.hints.begin(), options.layoutHints.begin(), options.layoutHints.end());
  err << SummaryText(facts, context.name);
  if (image) {
    err << ImageSummaryText(*image, options.board, result, context.usbBuild, context.name);
  }
  if (outputs.dump != nullptr) {
    outputs.dump->Write(DumpText(result, options.namedRegisters));
  }
  if (outputs.usbOut != nullptr) {
    outputs.usbOut->Write(result.usb);
  }
  if (outputs.imageBlocks != nullptr) {
    outputs.imageBlocks->Write(ImageBlocksText(*image));
  }
  for (files::Output* output : {outputs.trace, outputs.dump, outputs.usbOut, outputs.imageBlocks}) {
    outputFailed = !Committed(output, me, err) || outputFailed;
  }
  const int status = ExitStatus(outputFailed, facts, options.strict);
  if (outputs.summaryJson != nullptr) {
    WriteSummaryJson(facts, status, image, imageEntry ? &*imageEntry : nullptr, options, result,
                     context.usbBuild, *outputs.summaryJson);
    if (!Committed(outputs.summaryJson, me, err)) {
      return ExitOutputFailed;
    }
  }
  if (status == ExitImageError && !result.stopped.empty()) {
    err << me << "the image did not return: " << result.stopped << "\n";
  } else if (status == ExitImageError) {
    err << me << "the image returned " << StatusName(facts.status) << "\n";
  } else if (status == ExitStrictFailed) {
    err << me << "--strict: " << StrictFailure(facts) << "\n";
  }
  return status;
}

} // namespace sim::tool
