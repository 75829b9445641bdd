// Any bytes as a --registers file. The tool either refuses the file (exit 2, nothing booted,
// the flag named) or boots with exactly the registers its parser reads, and then the dump holds
// each of them with its value: the boot runs with PnpSetting 0, which programs nothing, so the
// registers end as they started. Ideal devices keep each run short.
#include "fuzz/ToolRun.h"
#include "tool/files/RegisterFile.h"

#include <string>

namespace {

const fuzz::Scratch scratch;
const std::string kFileName = "regs"; // the records the parser returns point at it

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  scratch.Write("regs", text);
  const fuzz::ToolRun run =
      fuzz::RunTool(scratch, {"--ideal-devices", "--pnp", "0", "--registers", "regs", "--dump",
                              "dump", "--summary-json", "run.json"});
  fuzz::CheckDocumentedStatus(run);

  std::string error;
  auto records = sim::files::ParseRegisters(text, kFileName, error);
  const bool accepted = records && sim::files::CheckDistinctRegisters(*records, error);
  if (!accepted) {
    if (run.status != sim::tool::ExitBadInput || !run.out.empty() ||
        run.err.find("--registers") == std::string::npos || scratch.Exists("dump")) {
      fuzz::ToolFail("a file the parser refuses was not refused as bad input: " + error, run);
    }
    scratch.Clear();
    return 0;
  }
  if (run.status != sim::tool::ExitDone) {
    fuzz::ToolFail("a file the parser reads did not boot", run);
  }
  sim::SidebandValues given;
  for (const sim::files::RegisterLine& line : *records) {
    given[{line.record.port, line.record.offset}] = line.record.value;
  }
  const std::string dump = scratch.Read("dump");
  if (dump != sim::files::FormatRegisters(given)) {
    fuzz::ToolFail("the dump is not the registers given:\n" + dump.substr(0, 2000), run);
  }
  static const std::string dumpName = "dump";
  auto reread = sim::files::ParseRegisters(dump, dumpName, error);
  if (!reread || reread->size() != given.size()) {
    fuzz::ToolFail("the dump does not read back as a registers file: " + error, run);
  }
  const nlohmann::json summary = fuzz::ParseJson(scratch.Read("run.json"), run);
  if (summary.value("exit_status", -1) != run.status) {
    fuzz::ToolFail("the summary's exit status is not the tool's", run);
  }
  scratch.Clear();
  return 0;
}
