#include "tool/commands/BootCommand.h"

#include "tool/boot/BootRun.h"
#include "tool/flags/Number.h"

namespace sim::commands {

namespace {

const char* const OutputGroup = "Outputs (- is standard output)";

} // namespace

BootCommand::BootCommand(CLI::App& app) : variables_(app, paths_), board_(app, paths_) {
  paths_
      .AddStdoutOutput(app, "-o,--output", output_, "the bytes the UART sent (default: stdout)",
                       "the UART text")
      ->group(OutputGroup);
  paths_.AddOutput(app, "--dump", dump_, "final registers the run touched or --registers named")
      ->group(OutputGroup);
  paths_
      .AddOutput(app, "--trace", trace_,
                 "every access in order, one per line, written as it happens")
      ->group(OutputGroup);
  paths_
      .AddOutput(app, "--usb-out", usbOut_,
                 "the bytes the debug device accepted, in order (empty with korrin-sim)")
      ->group(OutputGroup);
  paths_.AddOutput(app, "--summary-json", summaryJson_, "the summary as one JSON object")
      ->group(OutputGroup);
  CLI::Option* image =
      paths_
          .AddInput(app, "--image", image_,
                    "boot this built image (Korrin.efi, KorrinUsb.efi) under CPU emulation in "
                    "place of the tool's own build")
          ->group("Driver");
  app.add_option("--run-limit", runLimit_,
                 "with --image: the guest blocks the image may run before the boot is ended as "
                 "hung (counted, so a busy machine ends it where an idle one does)")
      ->check(flags::NumberUpTo(~uint64_t{0}))
      ->type_name("N")
      ->default_str(std::to_string(image::DefaultRunLimit))
      ->needs(image)
      ->group("Driver");
  paths_
      .AddOutput(app, "--image-blocks", imageBlocks_,
                 "with --image: the image's basic blocks, one a line, each with whether the boot "
                 "ran it")
      ->needs(image)
      ->group(OutputGroup);
  app.add_flag("--strict", strict_,
               "exit 5 when a field reads back different from the value written, when no "
               "console text survived to tell, or when a device model saw a driver fault")
      ->group(OutputGroup);
}

int BootCommand::Run(const tool::ToolContext& context, std::ostream& out, std::ostream& err) const {
  const std::string me = std::string(context.name) + ": ";
  files::CommandFiles io(out);
  paths_.AddTo(io);
  if (!io.Open(me, err)) {
    return tool::ExitBadInput;
  }
  tool::BootOptions options;
  flags::Variables variables;
  std::string error;
  if (!variables_.Resolve(variables, error) ||
      !board_.Resolve(options.board, options.namedRegisters, error)) {
    err << me << error << "\n";
    return tool::ExitBadInput;
  }
  options.board.setup = std::move(variables.setup);
  options.board.recovery = std::move(variables.recovery);
  options.setupSource = std::move(variables.setupSource);
  options.recoverySource = std::move(variables.recoverySource);
  options.layoutHints = std::move(variables.hints);
  if (!image_.empty()) {
    options.imageFile = image_;
  }
  if (!runLimit_.empty()) {
    options.imageRunLimit = flags::NumberOf(runLimit_);
  }
  options.strict = strict_;
  const tool::BootOutputs outputs{
      io.Find("-o"),        io.Find("--dump"),         io.Find("--trace"),
      io.Find("--usb-out"), io.Find("--summary-json"), io.Find("--image-blocks")};
  return tool::RunBoot(context, options, outputs, err);
}

} // namespace sim::commands
