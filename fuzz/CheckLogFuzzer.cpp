// Any bytes as the log `check` reads. Each input is checked twice, as text and with --json, with
// the same --table: both end in the same documented status (0 clean, 1 findings, 2 nothing of the
// driver's or not text it reads); the JSON parses, lists findings exactly when the status is 1,
// each of a documented kind at a line the log has, and counts no more records applied than seen.
//
// Input: a byte choosing --table (none, A0A1, Bx, or a name no table has), then the log.
#include "fuzz/ToolRun.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

const fuzz::Scratch scratch;

const std::set<std::string> kKinds = {"mismatch",  "wrong-value", "missing",   "out-of-order",
                                      "duplicate", "unexpected",  "malformed", "cut-start",
                                      "truncated", "assertion",   "disabled"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string log(reinterpret_cast<const char*>(data + 1), size - 1);
  scratch.Write("log", log);
  std::vector<std::string> args = {"check", "log"};
  switch (data[0] % 4) {
  case 1:
    args.insert(args.end(), {"--table", "A0A1"});
    break;
  case 2:
    args.insert(args.end(), {"--table", "Bx"});
    break;
  case 3:
    args.insert(args.end(), {"--table", "C0"});
    break;
  default:
    break;
  }
  const fuzz::ToolRun text = fuzz::RunTool(scratch, args);
  args.push_back("--json");
  const fuzz::ToolRun json = fuzz::RunTool(scratch, args);
  for (const fuzz::ToolRun* run : {&text, &json}) {
    if (run->status < 0 || run->status > 2) {
      fuzz::ToolFail("check ended with a status it does not document", *run);
    }
  }
  if (text.status != json.status) {
    fuzz::ToolFail("check --json ended otherwise than check (" + std::to_string(text.status) + ")",
                   json);
  }
  if (json.status == 2) {
    return 0;
  }
  const nlohmann::json report = fuzz::ParseJson(json.out, json);
  const nlohmann::json& findings = report.at("findings");
  if (findings.empty() != (json.status == 0)) {
    fuzz::ToolFail("findings listed do not match the status", json);
  }
  // A CR alone ends a line too: LFs and CRs together bound the lines the log has.
  const size_t lines = static_cast<size_t>(std::count(log.begin(), log.end(), '\n') +
                                           std::count(log.begin(), log.end(), '\r')) +
                       1;
  for (const nlohmann::json& finding : findings) {
    const std::string kind = finding.at("kind");
    const nlohmann::json& line = finding.at("line");
    if (kKinds.count(kind) == 0 ||
        (!line.is_null() && (line.get<size_t>() < 1 || line.get<size_t>() > lines + 1))) {
      fuzz::ToolFail(
          "a finding of no documented kind, or at a line the log has not: " + finding.dump(), json);
    }
  }
  if (report.at("records_applied").get<size_t>() > report.at("records_seen").get<size_t>()) {
    fuzz::ToolFail("more records applied than seen", json);
  }
  return 0;
}
