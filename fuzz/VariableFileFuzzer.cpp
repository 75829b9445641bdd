// Any bytes as a variable file: "Setup" or "SetupRecovery", raw or in the efivarfs layout (a
// 4-byte attributes word, then the data). The tool refuses only what it cannot take (an efivarfs
// file too short for its header), and otherwise boots on exactly the file's data: the driver's
// read of the variable returns the data's size, a whole 925-byte "Setup" is the one used with
// its byte 818 as the option, anything else falls back to "SetupRecovery" (PnpSetting 0 here,
// so those boots stay short; ideal devices for the rest). A SetupRecovery alone that is too large
// leaves no variable, and the boot stops at the driver's assertion (exit 3).
//
// Input: a flags byte (bit 0: the file is SetupRecovery and Setup is missing; bit 1: efivarfs),
// then the file.
#include "fuzz/ToolRun.h"

#include <string>
#include <vector>

namespace {

const fuzz::Scratch scratch;

constexpr size_t kSetupSize = 925;
constexpr size_t kOptionOffset = 818;
constexpr size_t kAttributeBytes = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool recovery = (data[0] & 1) != 0;
  const bool efivarfs = (data[0] & 2) != 0;
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  scratch.Write("var", file);

  std::vector<std::string> args = {"--ideal-devices", "--summary-json", "run.json"};
  const char* flag = recovery ? "--recovery" : "--setup";
  if (recovery) {
    args.insert(args.end(), {"--no-setup", "--recovery", "var"});
  } else {
    args.insert(args.end(), {"--setup", "var", "--recovery-pnp", "0"});
  }
  if (efivarfs) {
    args.insert(args.end(), {recovery ? "--recovery-layout" : "--setup-layout", "efivarfs"});
  }
  const fuzz::ToolRun run = fuzz::RunTool(scratch, args);
  fuzz::CheckDocumentedStatus(run);

  if (efivarfs && file.size() < kAttributeBytes) {
    if (run.status != sim::tool::ExitBadInput || !run.out.empty() ||
        run.err.find(flag) == std::string::npos) {
      fuzz::ToolFail("an efivarfs file without its header was not refused", run);
    }
    scratch.Clear();
    return 0;
  }
  // With Setup missing and SetupRecovery too large to read, no variable is left: the driver
  // stops at its assertion.
  const std::string variable = file.substr(efivarfs ? kAttributeBytes : 0);
  const bool unreadable = recovery && variable.size() > kSetupSize;
  if (run.status != (unreadable ? sim::tool::ExitTrapped : sim::tool::ExitDone)) {
    fuzz::ToolFail("a variable file did not boot as its size says", run);
  }
  const nlohmann::json summary = fuzz::ParseJson(scratch.Read("run.json"), run);
  const char* name = recovery ? "SetupRecovery" : "Setup";
  const nlohmann::json* read = nullptr;
  for (const nlohmann::json& call : summary.at("variable_calls")) {
    if (read == nullptr && call.at("name") == name) {
      read = &call;
    }
  }
  if (read == nullptr || read->at("size_returned") != variable.size()) {
    fuzz::ToolFail("the read of the file's variable does not return the data's size", run);
  }
  if (!recovery) {
    const bool whole = variable.size() == kSetupSize;
    const unsigned option = whole ? static_cast<uint8_t>(variable[kOptionOffset]) : 0;
    if (summary.at("variable") != (whole ? "Setup" : "SetupRecovery") ||
        summary.at("pnp_setting") != option) {
      fuzz::ToolFail("the boot did not take the option the file holds", run);
    }
    if (whole && summary.at("variable_layout") != (efivarfs ? "efivarfs" : "raw")) {
      fuzz::ToolFail("the summary names another layout", run);
    }
  }
  scratch.Clear();
  return 0;
}
