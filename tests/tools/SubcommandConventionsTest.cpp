// The subcommands keep the tool's conventions: each message names the tool it runs under, and an
// output that could not be written, stdout included, is the boot's output-failure exit.
#include "src/Include/BuildSettingsRecord.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ScenarioHelpers.h"
#include "tool/cli/Cli.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace {

int RunInto(std::string_view tool, std::vector<std::string> args, std::ostream& out,
            std::ostream& err) {
  args.insert(args.begin(), std::string(tool));
  const sim::tool::ToolContext context{tool, false};
  return RunKorrinSim(context, std::move(args), out, err);
}

scenario::CliRun RunAs(std::string_view tool, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunInto(tool, args, out, err);
  return {status, out.str(), err.str()};
}

// A stream that refuses every byte, like stdout on a full disk or a closed pipe.
class FullBuffer : public std::streambuf {
protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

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

TEST(SubcommandConventions, AnOutputThatCannotBeWrittenIsAnOutputFailure) {
  const scenario::TempFile log("conventions.log", scenario::RunCli({}).out);
  const scenario::TempFile picture("refused-stdout.svg");
  const std::vector<std::string> refusedStdout[] = {
      {"check", log.Path()}, {"check", log.Path(), "--json"},    {"table"},
      {"table", "--diff"},   {"table", "Bx", "--format", "csv"}, {"map", "-o", picture.Path()},
  };
  for (const std::vector<std::string>& args : refusedStdout) {
    SCOPED_TRACE(args[0] + " " + args.back());
    FullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(RunInto("korrin-sim", args, out, err), sim::tool::ExitOutputFailed);
    EXPECT_NE(err.str().find("korrin-sim " + args[0] + ": stdout: cannot write"), std::string::npos)
        << err.str();
  }
  // A picture refused once the work is done is an output failure; a path refused before any
  // work stays bad input, as the boot's outputs are.
  const scenario::CliRun full = RunAs("korrin-sim", {"map", "-o", "/dev/full"});
  EXPECT_EQ(full.status, sim::tool::ExitOutputFailed) << full.err;
  EXPECT_TRUE(full.err.starts_with("korrin-sim map: -o: cannot write '/dev/full'")) << full.err;
  EXPECT_EQ(RunAs("korrin-sim", {"map", "-o", "/nonexistent/map.svg"}).status,
            sim::tool::ExitBadInput);
}

// A reader that went away, as stdout is once `| head` has what it wants.
class ClosedPipe : public std::streambuf {
protected:
  int_type overflow(int_type) override {
    errno = EPIPE;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = EPIPE;
    return 0;
  }
};

TEST(SubcommandConventions, AClosedPipeEndsTheToolQuietly) {
  const std::vector<std::string> commands[] = {
      {"table", "--json"}, {"table", "--diff"}, {"-o", "/dev/null", "--trace", "-"}, {}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.empty() ? "the boot" : args[0]);
    ClosedPipe pipe;
    std::ostream out(&pipe);
    std::ostringstream err;
    EXPECT_EQ(RunInto("korrin-sim", args, out, err), sim::tool::ExitDone);
    EXPECT_EQ(err.str().find("cannot write"), std::string::npos) << err.str();
  }
}

TEST(SubcommandConventions, EachHelpIsItsOwn) {
  struct Command {
    const char* name;
    bool takesBoardFlags; // the variables' flags, as the boot spells them
  };
  std::vector<Command> commands = {
      {"check", false}, {"table", false}, {"map", false}, {"variable", false}, {"settings", false}};
#ifdef KORRIN_FIRMWARE_COMMANDS
  commands.insert(commands.end(), {{"firmware", true}, {"qemu", true}});
#endif
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    const scenario::CliRun run = RunAs("korrin-sim", {command.name, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Examples:\n  korrin-sim " + std::string(command.name)),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Exit status: 0 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("uart-stuck"), std::string::npos) << run.out; // the boot's faults
    if (!command.takesBoardFlags) {
      EXPECT_EQ(run.out.find("--pnp N (default"), std::string::npos) << run.out;
    }
  }
}

// The statuses an "Exit status:" paragraph lists.
std::set<int> StatusesListed(const std::string& help) {
  std::set<int> listed;
  const size_t at = help.find("Exit status:");
  if (at == std::string::npos) {
    return listed;
  }
  const std::string paragraph = help.substr(at);
  const std::regex status("(?:: |; |, )([0-9]) ");
  for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), status), end; it != end; ++it) {
    listed.insert(std::stoi((*it)[1]));
  }
  return listed;
}

// Every status a command returns, each brought about here, is one its help lists.
TEST(SubcommandConventions, EveryExitStatusIsInItsHelp) {
  const scenario::TempFile log("statuses.log", scenario::RunCli({"--ideal-devices"}).out);
  const scenario::TempFile damaged("statuses-damaged.log", log.Read().substr(0, 4000));
  const scenario::TempFile record(
      "statuses-record.bin",
      std::string(reinterpret_cast<const char*>(&KorrinBuildSettings), sizeof KorrinBuildSettings));
  support::PeImageParts parts;
  parts.code.assign(16, 0xC3);
  const std::vector<uint8_t> pe = support::BuildPeImage(parts);
  const scenario::TempFile image("statuses.efi", std::string(pe.begin(), pe.end()));
  const scenario::TempFile ffs("statuses.ffs");
  const scenario::TempFile picture("statuses.svg");
  struct Case {
    std::vector<std::string> args;
    int status;
    bool stdoutFull = false;
  };
  std::vector<Case> cases = {
      {{"--ideal-devices"}, 0},
      {{"--pnp", "256"}, 2},
      {{"--ideal-devices", "--no-setup", "--no-recovery"}, 3},
      {{"--ideal-devices"}, 4, true},
      {{"--board", "q35", "--strict", "--ideal-devices"}, 5},
      {{"check", log.Path()}, 0},
      {{"check", damaged.Path()}, 1},
      {{"check", "/nonexistent/board.log"}, 2},
      {{"check", log.Path()}, 4, true},
      {{"table"}, 0},
      {{"table", "Cx"}, 2},
      {{"table"}, 4, true},
      {{"map", "-o", picture.Path()}, 0},
      {{"map", "-o", "/nonexistent/map.svg"}, 2},
      {{"map", "-o", "/dev/full"}, 4},
      {{"variable", "--pnp", "4", "-o", "/dev/null"}, 0},
      {{"variable", "--pnp", "256", "-o", "/dev/null"}, 2},
      {{"variable", "--pnp", "4", "-o", "/dev/full"}, 4},
      {{"settings", record.Path()}, 0},
      {{"settings", image.Path()}, 2},
      {{"settings", record.Path()}, 4, true},
  };
#ifdef KORRIN_FIRMWARE_COMMANDS
  const char* const code = "/usr/share/OVMF/OVMF_CODE_4M.fd";
  if (std::filesystem::exists(code)) {
    ASSERT_EQ(RunAs("korrin-sim", {"firmware", "ffs", image.Path(), "-o", ffs.Path()}).status, 0);
    cases.insert(cases.end(), {
                                  {{"firmware", "map", code}, 0},
                                  {{"firmware", "map", image.Path()}, 2},
                                  {{"firmware", "map", code}, 4, true},
                                  {{"firmware", "ffs", image.Path(), "-o", "/dev/full"}, 4},
                                  {{"qemu", "--ffs", image.Path()}, 2},
                                  // QEMU that leaves at once: the driver never dispatched.
                                  {{"qemu", "--ffs", ffs.Path(), "--qemu", "/bin/false"}, 1},
                              });
  }
#endif
  for (const Case& c : cases) {
    const std::string command = c.args.front().starts_with("-") ? "" : c.args.front();
    SCOPED_TRACE((command.empty() ? "the boot" : command) + " exits " + std::to_string(c.status));
    FullBuffer full;
    std::ostringstream written;
    std::ostream out(c.stdoutFull ? static_cast<std::streambuf*>(&full) : written.rdbuf());
    std::ostringstream err;
    EXPECT_EQ(RunInto("korrin-sim", c.args, out, err), c.status) << err.str();
    std::vector<std::string> help = {"--help"};
    if (!command.empty()) {
      help.insert(help.begin(), command);
    }
    const std::set<int> listed = StatusesListed(RunAs("korrin-sim", help).out);
    EXPECT_TRUE(listed.contains(c.status)) << "not in the help of " << command;
  }
}

} // namespace
