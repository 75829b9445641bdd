// The output rules, held for every command as users run it (the built tool, a process of its
// own): `-` is standard output (or input); an output that names an input, or another output
// (before the file is there), is refused before anything runs, and the input is left whole; an
// input is edited in place only when --in-place asks, and then replaced whole; an empty path is
// one error; a standard stream that starts closed swallows no file.
#include "src/Include/BuildSettingsRecord.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ProcessRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using support::ProcessRun;
using support::ProcessStreams;

struct Command {
  const char* name;
  // A command line that works: {in} where its input goes, {out} where its output's path goes.
  std::vector<std::string> args;
  std::string input;     // the input file (in the folder), fresh for each case
  std::string inputFlag; // as messages name it
  std::string output;    // the output's flag as messages name it; empty: the command writes none
  std::string secondOutput = {}; // another output flag, to name the same file twice
  bool inPlace = false;          // --in-place edits the input
  bool stdoutTaken = false;      // its stdout carries text of its own (qemu: the driver's)
  // For the closed streams: a command line whose stdout or stderr carries text while {out} is a
  // file; empty: `args`.
  std::vector<std::string> closedArgs = {};
  std::vector<std::string> otherPaths = {}; // more path flags, each refused empty
  bool needsFirmware = false;               // Debian's OVMF images and the firmware commands
  // Seconds a run (insert recompresses the DXE volume): no stdin and closed-stream cases, which
  // take the path firmware vars' and ffs' outputs take.
  bool heavy = false;
};

void PrintTo(const Command& command, std::ostream* os) {
  *os << command.name;
}

const char* const OvmfCode = "/usr/share/OVMF/OVMF_CODE_4M.fd";
const char* const OvmfVars = "/usr/share/OVMF/OVMF_VARS_4M.fd";

std::vector<Command> Commands() {
  return {
      {"boot",
       {"--ideal-devices", "--setup", "{in}", "-o", "{out}"},
       "setup.bin",
       "--setup",
       "-o",
       "--dump",
       false,
       false,
       {"--ideal-devices", "--summary-json", "{out}"},
       {"--dump", "--trace", "--usb-out", "--summary-json", "--image-blocks", "--recovery",
        "--registers", "--image"}},
      {"check",
       {"check", "{in}", "-o", "{out}"},
       "board.log",
       "LOG",
       "-o",
       {},
       false,
       false,
       // stderr has the message while the report goes to its file
       {"check", "other.log", "-o", "{out}"}},
      {"check --registers",
       {"check", "--registers", "{in}", "-o", "{out}"},
       "dump.txt",
       "--registers",
       "-o"},
      {"table", {"table", "Bx", "-o", "{out}"}, "", "", "-o"},
      {"table --diff", {"table", "--diff", "Bx", "{in}", "-o", "{out}"}, "bx.csv", "TABLE", "-o"},
      {"map", {"map", "--registers", "{in}", "-o", "{out}"}, "after", "--registers", "-o"},
      {"variable",
       {"variable", "--pnp", "4", "--from", "{in}", "-o", "{out}"},
       "setup.bin",
       "--from",
       "-o",
       {},
       true},
      {"settings", {"settings", "{in}"}, "record.bin", "IMAGE", ""},
      {"firmware map",
       {"firmware", "map", "{in}"},
       "code.fd",
       "IMAGE",
       "",
       {},
       false,
       false,
       {},
       {},
       true},
      {"firmware insert",
       {"firmware", "insert", "{in}", "drv.ffs", "-o", "{out}"},
       "code.fd",
       "IMAGE",
       "-o",
       {},
       true,
       false,
       {},
       {},
       true,
       true},
      {"firmware vars",
       {"firmware", "vars", "{in}", "--pnp", "4", "-o", "{out}"},
       "vars.fd",
       "STORE",
       "-o",
       {},
       true,
       false,
       {},
       {"--setup", "--recovery"},
       true},
      {"firmware var",
       {"firmware", "var", "{in}", "Setup", "--layout", "efivarfs", "-o", "{out}"},
       "written.fd",
       "STORE",
       "-o",
       {},
       false,
       false,
       {},
       {},
       true},
      {"firmware ffs",
       {"firmware", "ffs", "{in}", "-o", "{out}"},
       "pe.efi",
       "IMAGE",
       "-o",
       {},
       false,
       false,
       {},
       {},
       true},
      {"qemu",
       {"qemu", "--vars", "{in}", "--serial-log", "{out}"},
       "vars.fd",
       "--vars",
       "--serial-log",
       "--access-log",
       false,
       true,
       {},
       {"--ffs", "--code", "--keep", "--setup", "--recovery"},
       true},
  };
}

// Inputs of each kind, made once; each case copies the one it needs into a fresh folder.
class OutputRules : public ::testing::TestWithParam<Command> {
protected:
  static void SetUpTestSuite() {
    const fs::path dir = Fixtures();
    fs::create_directories(dir);
    std::ofstream(dir / "setup.bin", std::ios::binary) << std::string(925, '\0');
    std::ofstream(dir / "after") << "0x03 0x00000011 0x00000000\n";
    std::ofstream(dir / "other.log") << "no driver here\r\n";
    std::ofstream(dir / "record.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(&KorrinBuildSettings), sizeof KorrinBuildSettings);
    support::PeImageParts parts;
    parts.code.assign(16, 0xC3);
    const std::vector<uint8_t> pe = support::BuildPeImage(parts);
    std::ofstream(dir / "pe.efi", std::ios::binary)
        .write(reinterpret_cast<const char*>(pe.data()), static_cast<std::streamsize>(pe.size()));
    Run({"--ideal-devices", "-o", (dir / "board.log").string(), "--dump",
         (dir / "dump.txt").string()});
    Run({"table", "Bx", "--format", "csv", "-o", (dir / "bx.csv").string()});
    if (fs::exists(OvmfCode) && fs::exists(OvmfVars)) {
      fs::copy_file(OvmfCode, dir / "code.fd");
      fs::copy_file(OvmfVars, dir / "vars.fd");
      Run({"firmware", "ffs", (dir / "pe.efi").string(), "-o", (dir / "drv.ffs").string()});
      Run({"firmware", "vars", (dir / "vars.fd").string(), "--pnp", "4", "-o",
           (dir / "written.fd").string()});
    }
  }
  static void TearDownTestSuite() { fs::remove_all(Fixtures()); }

  void SetUp() override {
    const Command& command = GetParam();
#ifndef KORRIN_FIRMWARE_COMMANDS
    if (command.needsFirmware) {
      GTEST_SKIP() << "built without the firmware commands";
    }
#endif
    if (command.needsFirmware && !fs::exists(Fixtures() / "code.fd")) {
      GTEST_SKIP() << OvmfCode << " missing (Debian package ovmf)";
    }
  }

  static fs::path Fixtures() {
    return fs::temp_directory_path() / ("korrin-output-rules-" + std::to_string(::getpid()));
  }

  // The tool on `args`; a fixture's bare name (the files a command reads besides its input)
  // becomes its path.
  static ProcessRun Run(std::vector<std::string> args, const ProcessStreams& streams = {}) {
    for (std::string& arg : args) {
      if (!arg.empty() && arg.find('/') == std::string::npos && fs::exists(Fixtures() / arg)) {
        arg = (Fixtures() / arg).string();
      }
    }
    return support::RunProcess(KORRIN_SIM_PATH, args, streams);
  }

  // A fresh folder with a copy of the command's input in it, at the same path for every case:
  // an output that names its input (check's report) is the same.
  fs::path Folder() {
    std::string tag = GetParam().name;
    std::replace(tag.begin(), tag.end(), ' ', '-');
    const fs::path folder = Fixtures() / "cases" / tag;
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!GetParam().input.empty()) {
      fs::copy_file(Fixtures() / GetParam().input, folder / GetParam().input);
    }
    return folder;
  }

  // `args` with {in} and {out} replaced.
  static std::vector<std::string> With(std::vector<std::string> args, const std::string& in,
                                       const std::string& out) {
    for (std::string& arg : args) {
      arg = arg == "{in}" ? in : arg == "{out}" ? out : arg;
    }
    return args;
  }

  // The output file a plain run leaves, and its exit status: what every case is held to.
  struct Reference {
    int status;
    std::string file;
  };
  Reference ReferenceOf(const std::vector<std::string>& args) {
    const fs::path folder = Folder();
    const ProcessRun run =
        Run(With(args, (folder / GetParam().input).string(), (folder / "out").string()));
    return {run.status, support::ReadWhole(folder / "out")};
  }

  // Nothing but the input in the folder: no output, no temporary file left behind.
  void ExpectOnlyTheInput(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename(), GetParam().input) << entry.path();
    }
  }
};

TEST_P(OutputRules, HoldForTheCommand) {
  const Command& c = GetParam();
  const bool hasInput = !c.input.empty();
  const std::string original = hasInput ? support::ReadWhole(Fixtures() / c.input) : std::string();
  std::optional<Reference> reference;
  if (!c.output.empty() && !c.stdoutTaken) {
    reference = ReferenceOf(c.args);
    ASSERT_EQ(reference->status, 0);
    ASSERT_FALSE(reference->file.empty());
  }

  {
    SCOPED_TRACE("- is standard output, and standard input");
    const fs::path folder = Folder();
    if (reference) {
      const ProcessRun run = Run(With(c.args, (folder / c.input).string(), "-"));
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.out == reference->file) << "stdout is not the output's bytes alone";
    } else if (c.stdoutTaken) {
      const ProcessRun run = Run(With(c.args, (folder / c.input).string(), "-"));
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(c.output + " '-' is standard output, where"), std::string::npos)
          << run.err;
    }
    if (hasInput && !c.stdoutTaken && !c.heavy) {
      const std::string file = (folder / "from-stdin").string();
      const ProcessRun run =
          Run(With(c.args, "-", c.output.empty() ? "" : file), {(folder / c.input)});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_FALSE((reference ? support::ReadWhole(file) : run.out).empty()) << "read from stdin";
    }
  }
  if (!c.output.empty() && hasInput) {
    SCOPED_TRACE("an output that names an input, by its name or through a link");
    const fs::path folder = Folder();
    const fs::path in = folder / c.input;
    fs::create_symlink(in, folder / "link");
    for (const fs::path& named : {in, folder / "link"}) {
      const ProcessRun run = Run(With(c.args, in.string(), named.string()));
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("is the " + c.inputFlag + " input"), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(support::ReadWhole(in) == original) << "the input changed";
    }
    fs::remove(folder / "link");
    ExpectOnlyTheInput(folder);
  }
  if (!c.secondOutput.empty()) {
    SCOPED_TRACE("two outputs on one file that is not there yet");
    const fs::path folder = Folder();
    std::vector<std::string> args =
        With(c.args, (folder / c.input).string(), (folder / "new.txt").string());
    args.insert(args.end(), {c.secondOutput, (folder / "." / "new.txt").string()});
    const ProcessRun run = Run(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(" both name "), std::string::npos) << run.err;
    ExpectOnlyTheInput(folder);
  }
  if (c.inPlace) {
    SCOPED_TRACE("--in-place: the input replaced whole, as asked");
    const fs::path folder = Folder();
    std::vector<std::string> args = With(c.args, (folder / c.input).string(), "{out}");
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const std::string& a) { return a == "-o" || a == "{out}"; }),
               args.end());
    args.push_back("--in-place");
    const ProcessRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(support::ReadWhole(folder / c.input) == reference->file) << "the input's bytes";
    ExpectOnlyTheInput(folder);
  }
  {
    SCOPED_TRACE("an empty path");
    const fs::path folder = Folder();
    std::vector<std::pair<std::vector<std::string>, std::string>> runs;
    if (hasInput) {
      runs.push_back({With(c.args, "", (folder / "out").string()), c.inputFlag});
    }
    if (!c.output.empty()) {
      runs.push_back({With(c.args, (folder / c.input).string(), ""),
                      c.output == "-o" ? "--output" : c.output});
    }
    for (const std::string& flag : c.otherPaths) {
      std::vector<std::string> args = With(c.args, (folder / c.input).string(), "out");
      args.insert(args.end(), {flag, ""});
      runs.push_back({args, flag});
    }
    for (const auto& [args, flag] : runs) {
      const ProcessRun run = Run(args);
      EXPECT_EQ(run.status, 2) << flag;
      EXPECT_NE(run.err.find(": " + flag + ": the path is empty"), std::string::npos) << run.err;
    }
  }
  if (reference && !c.heavy) {
    SCOPED_TRACE("standard output or error closed at the start");
    const std::vector<std::string> args = c.closedArgs.empty() ? c.args : c.closedArgs;
    const Reference plain = c.closedArgs.empty() ? *reference : ReferenceOf(args);
    for (const ProcessStreams& streams : {ProcessStreams{"", true, false}, {"", false, true}}) {
      const fs::path folder = Folder();
      const fs::path file = folder / "out";
      const ProcessRun run = Run(With(args, (folder / c.input).string(), file.string()), streams);
      EXPECT_EQ(run.status, plain.status) << run.err;
      EXPECT_TRUE(support::ReadWhole(file) == plain.file)
          << (streams.closeStdout ? "stdout" : "stderr") << " closed: the file holds more";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, OutputRules, ::testing::ValuesIn(Commands()),
                         [](const ::testing::TestParamInfo<Command>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

} // namespace
