// The subcommands keep the tool's conventions: each message names the tool it runs under.
#include "Cli.h"
#include "support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

scenario::CliRun RunAs(std::string_view tool, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(tool));
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  std::ostringstream out, err;
  const sim::tool::ToolContext context{tool, false};
  const int status = RunKorrinSim(context, static_cast<int>(args.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

TEST(SubcommandConventions, EachMessageNamesTheToolItRunsUnder) {
  const scenario::TempFile picture("conventions.svg");
  struct Case {
    std::vector<std::string> args;
    bool toStdout; // the message is the command's stdout, not an error
    std::string message;
  };
  const Case cases[] = {
      {{"check", "/nonexistent/board.log"}, false, " check: cannot read '/nonexistent/board.log'"},
      {{"table", "--diff", "--format", "csv"}, false, " table: --diff writes text or json"},
      {{"map", "-o", "/nonexistent/map.svg"}, false, " map: -o: "},
      {{"map", "-o", picture.Path()}, true, " map: 53 registers drawn to "},
  };
  for (const char* tool : {"korrin-sim", "korrin-sim-usb"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool) + " " + c.args[0]);
      const scenario::CliRun run = RunAs(tool, c.args);
      const std::string& text = c.toStdout ? run.out : run.err;
      EXPECT_TRUE(text.starts_with(tool + c.message)) << text;
    }
  }
}

} // namespace
