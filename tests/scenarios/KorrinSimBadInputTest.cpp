// korrin-sim on input it cannot use: each case ends with its exit status and one message that
// names the input, before anything boots; none crashes or hangs.
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

using scenario::RunCli;
using scenario::TempFile;

namespace fs = std::filesystem;

// A fresh folder in the temporary directory, removed with everything in it.
class TempDir {
public:
  // The process id in the folder name keeps test processes that run at the same time apart. Within
  // one process the name must differ between live objects, because a second one with the same name
  // would empty the first one's folder.
  explicit TempDir(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("korrin-scenario-" + std::to_string(::getpid()) + "-" + name)) {
    // A run that was killed leaves its folder behind, and process ids come round again. Names() is
    // compared with an exact list, so a leftover file would fail the test.
    fs::remove_all(path_);
    fs::create_directory(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Without a name the result ends in a slash, because joining an empty name to a path adds the
  // separator. The cases that pass the folder itself expect that same spelling back in the
  // message.
  std::string Path(const std::string& name = "") const { return (path_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  fs::path path_;
};

std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) {
    joined += arg + " ";
  }
  return joined;
}

TEST(KorrinSimBadInput, EachIsNamedBeforeTheBoot) {
  const TempDir dir("bad-input");
  const std::string folder = dir.Path();
  TempFile badLine("bad-line.txt", "0x03 0x11 0x1\n# fine so far\n0x03 0x12\n");
  TempFile badPort("bad-port.txt", "0x100 0x11 0x1\n");
  TempFile badValue("bad-value.txt", "0x03 0x11 0x100000000\n");
  TempFile longWord("long-word.txt", "0x03 0x11 " + std::string(100000, '7') + "\n");
  constexpr char Binary[] = "\x01\xFF\0\x7F\n\n\x80 # \xFE";
  TempFile binary("binary.txt", std::string(Binary, sizeof Binary - 1));
  TempFile twice("twice.txt", "0x03 0x11 0x1\n0x04 0x11 0x1\n# again\n0x03 0x011 0x2\n");
  TempFile first("first.txt", "0x05 0x20 0x1\n");
  TempFile second("second.txt", "\n0x05 32 0x2\n");
  TempFile shortEfivarfs("short.var", std::string("\x07\x00\x00", 3));
  const std::string variable = dir.Path("v5.bin");
  const std::string link = dir.Path("link.bin");
  const std::string registers = dir.Path("regs.txt");
  const std::string log = dir.Path("board.log");
  const std::string owned = std::string(818, '\0') + '\x05' + std::string(106, '\0');
  std::ofstream(variable, std::ios::binary) << owned;
  std::ofstream(registers) << "0x03 0x11 0x1\n";
  std::ofstream(log) << "Config PnpSetting Start !!!\r\n";
  fs::create_symlink(variable, link);
  const std::string wideLog = dir.Path("utf32.log");
  {
    std::ofstream wide(wideLog, std::ios::binary);
    for (const char c : std::string("Config PnpSetting Start !!!\r\n")) {
      wide << c << '\0' << '\0' << '\0';
    }
  }
  const std::string registersLink = dir.Path("regs.svg");
  fs::create_symlink(registers, registersLink);
  const std::string huge = dir.Path("huge.bin");
  const std::string hugeRegisters = dir.Path("huge-registers.txt");
  for (const auto& [path, size] : {std::pair{huge, 2 << 20}, std::pair{hugeRegisters, 65 << 20}}) {
    std::ofstream(path).close();
    fs::resize_file(path, size); // sparse: no disk spent
  }
  struct Case {
    std::vector<std::string> args;
    std::string named; // what the one message must mention
  };
  const Case cases[] = {
      // numbers
      {{"--pnp", "256"}, "--pnp: '256' is not a number from 0 to 255"},
      {{"--pnp", "0x1G"}, "'0x1G'"},
      {{"--revision", "-1"}, "--revision"},
      {{"--recovery-pnp", ""}, "--recovery-pnp"},
      {{"--setup-size", "12abc"}, "'12abc'"},
      {{"--setup-size", "1048577"}, "--setup-size: '1048577' is not a number from 0 to 1048576"},
      {{"--setup-size", "99999999999999999999"}, "--setup-size"},
      {{"--pnp"}, "--pnp"},
      {{"--pnp", "3", "--pnp", "4"}, "--pnp given 2 times; give it once"},
      {{"--stepping", "C0"}, "C0"},
      {{"--frobnicate"}, "unknown option '--frobnicate' (see korrin-sim --help)"},
      // a misspelt flag or word, named with the nearest real one at its level
      {{"--revison", "2"}, "korrin-sim: unknown option '--revison'; did you mean '--revision'?"},
      {{"check", log, "--tabel", "Bx"},
       "korrin-sim check: unknown option '--tabel'; did you mean '--table'?"},
      {{"table", "--formt=csv"},
       "korrin-sim table: unknown option '--formt'; did you mean '--format'?"},
      {{"--", "3"}, "3"},
      {{"--board", "q36"}, "q36"},
      {{"--setup-layout", "ntfs", "--setup", badLine.Path()}, "ntfs"},
      // contradictions
      {{"--no-setup", "--setup", badLine.Path()}, "--no-setup excludes --setup"},
      {{"--setup-size", "10", "--no-setup"}, "--no-setup"},
      {{"--no-recovery", "--recovery-pnp", "4"}, "--no-recovery excludes --recovery-pnp"},
      {{"--setup-layout", "efivarfs"}, "--setup-layout requires --setup"},
      {{"--dump", dir.Path("same.txt"), "--trace", dir.Path("same.txt")},
       "--dump and --trace both name"},
      {{"--pnp", "4", "--setup", variable}, "--pnp excludes --setup"},
      {{"--recovery-pnp", "4", "--recovery", variable}, "--recovery excludes --recovery-pnp"},
      {{"--no-setup", "--no-recovery", "--pnp", "4"}, "--pnp sets no option byte"},
      {{"--no-setup", "--recovery", variable, "--pnp", "4"}, "--pnp sets no option byte"},
      {{"--revision", "2", "--stepping", "A0"}, "--revision excludes --stepping"},
      {{"--board", "q35", "--revision", "2"}, "--revision sets what --board q35 has not"},
      {{"--board", "q35", "--registers", registers}, "--registers sets what --board q35 has not"},
      {{"--setup", "-", "--recovery", "-"}, "--setup and --recovery both read standard input"},
      // an output that names an input, or standard output beside the UART text
      {{"--setup", variable, "--dump", variable},
       "--dump '" + variable + "' is the --setup input '" + variable + "'"},
      {{"--recovery", variable, "--trace", link},
       "--trace '" + link + "' is the --recovery input '" + variable + "'"},
      {{"--registers", registers, "--summary-json", registers},
       "--summary-json '" + registers + "' is the --registers input"},
      {{"--trace", "-"}, "--trace '-' is standard output, where the UART text goes"},
      {{"-o", dir.Path("uart.txt"), "--trace", "-", "--dump", "-"},
       "--dump and --trace both name standard output"},
      {{"-o", variable, "--setup", variable}, "-o '" + variable + "' is the --setup input"},
      // two outputs on one file that is not there yet, spelt two ways
      {{"-o", "/dev/null", "--dump", dir.Path("y.txt"), "--trace", dir.Path("./y.txt")},
       "--dump and --trace both name '" + dir.Path("./y.txt") + "'"},
      {{"-o", dir.Path("x.txt"), "--summary-json", dir.Path("./x.txt")},
       "-o and --summary-json both name '" + dir.Path("./x.txt") + "'"},
      // subcommands
      {{"--pnp", "4", "check", log}, "korrin-sim check: --pnp is an option of the boot"},
      {{"check", log, "--trace", "t"}, "korrin-sim check: --trace is an option of the boot"},
      {{"chek", log}, "'chek' is no subcommand; did you mean 'check'?"},
      {{"check", log, "-o", log}, "korrin-sim check: -o '" + log + "' is the LOG input"},
      {{"check", "--registers", registers, "-o", registers},
       "korrin-sim check: -o '" + registers + "' is the --registers input"},
      {{"check", wideLog},
       "korrin-sim check: '" + wideLog +
           "' is not text in an encoding check reads (UTF-8 or UTF-16): it looks like UTF-32"},
      {{"check", "/nonexistent/board.log"},
       "korrin-sim check: cannot read '/nonexistent/board.log': No such file"},
      {{"map", "-o", registersLink, "--registers", registers},
       "korrin-sim map: -o '" + registersLink + "' is the --registers input"},
      {{"map", "-o", dir.Path("map.png")}, "korrin-sim map: -o '" + dir.Path("map.png") + "'"},
      {{"table", "--format", "csv", "--json"}, "korrin-sim table: --format excludes --json"},
      // input files
      {{"--setup", "/nonexistent/setup.bin"}, "--setup: cannot read '/nonexistent/setup.bin'"},
      {{"--recovery", "/nonexistent/recovery.bin"}, "/nonexistent/recovery.bin"},
      {{"--setup", folder}, "--setup: '" + folder + "' is a directory"},
      {{"--recovery", folder}, "--recovery: '" + folder + "' is a directory"},
      {{"--registers", folder}, "--registers: '" + folder + "' is a directory"},
      {{"--setup", huge}, "--setup: '" + huge + "' is 2097152 bytes, more than"},
      {{"--setup", "/dev/zero"}, "--setup: '/dev/zero' holds more than"},
      {{"--registers", "/proc/self/mem"}, "--registers: cannot read '/proc/self/mem'"},
      {{"--registers", hugeRegisters}, hugeRegisters + "' is 68157440 bytes"},
      {{"--setup", shortEfivarfs.Path(), "--setup-layout", "efivarfs"},
       "is 3 bytes, too short for the efivarfs layout"},
      {{"--registers", "/nonexistent/registers.txt"}, "/nonexistent/registers.txt"},
      {{"--registers", ""}, "--registers: the path is empty"},
      {{"--setup", ""}, "--setup: the path is empty"},
      // register file contents
      {{"--registers", badLine.Path()}, badLine.Path() + ":3: expected PORT OFFSET VALUE"},
      {{"--registers", badPort.Path()},
       badPort.Path() + ":1: bad port '0x100' (a port is 0 to 0xFF)"},
      {{"--registers", badValue.Path()}, badValue.Path() + ":1: bad value"},
      {{"--registers", longWord.Path()}, longWord.Path() + ":1: bad value '7777"},
      {{"--registers", binary.Path()}, binary.Path() + ":1: "},
      {{"--registers", twice.Path()},
       twice.Path() + ":4: register 0x03 0x00000011 is already set at " + twice.Path() + ":1"},
      {{"--registers", first.Path(), "--registers", second.Path()},
       second.Path() + ":2: register 0x05 0x00000020 is already set at " + first.Path() + ":1"},
      // output paths
      {{"--dump", "/nonexistent/dir/dump.txt"},
       "--dump: cannot write '/nonexistent/dir/dump.txt': folder '/nonexistent/dir' does not "
       "exist"},
      {{"--trace", folder}, "--trace: '" + folder + "' is a directory"},
      {{"--summary-json", "/proc/korrin.json"}, "--summary-json: cannot write '/proc/korrin.json'"},
      {{"--usb-out", ""}, "--usb-out: the path is empty"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
#ifdef KORRIN_FIRMWARE_COMMANDS
  all.push_back({{"firmware", "mpa", log},
                 "korrin-sim firmware: 'mpa' is no subcommand of firmware; did you mean 'map'?"});
  all.push_back({{"firmware", "vars", log, "--pnpp", "3"},
                 "korrin-sim firmware vars: unknown option '--pnpp'; did you mean '--pnp'?"});
  all.push_back({{"qemu", "--timeout", "0"},
                 "korrin-sim qemu: --timeout: '0' is not a number of seconds from 1 to 3600"});
  all.push_back({{"qemu", "--linger", "soon"},
                 "korrin-sim qemu: --linger: 'soon' is not a number of seconds from 0 to 600"});
#endif
  for (const Case& c : all) {
    SCOPED_TRACE(Joined(c.args));
    const scenario::CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, sim::tool::ExitBadInput);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()); // nothing booted
  }
  // A bad output path leaves the folder as it was: no half-made files beside the good ones, and
  // every input whole.
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"board.log", "huge-registers.txt", "huge.bin", "link.bin",
                                      "regs.svg", "regs.txt", "utf32.log", "v5.bin"}));
  std::ifstream kept(variable, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), owned);
  std::ifstream keptRegisters(registers);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keptRegisters), {}), "0x03 0x11 0x1\n");
}

// A stream that refuses every byte, like stdout on a full disk.
class FullBuffer : public std::streambuf {
protected:
  // No buffer is set, so a single character arrives here, and the eof answer makes the stream go
  // bad. Longer writes go through xsputn, where taking 0 characters has the same effect.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// RunKorrinSim is called directly so that the test can supply its own stdout. That stream and the
// trace fail, while the dump, the USB bytes and the JSON summary must still arrive.
TEST(KorrinSimBadInput, AFailedOutputIsNamedAndTheOthersAreStillWritten) {
  const TempDir dir("outputs");
  { std::ofstream(dir.Path("dump.txt")) << "old dump\n"; }
  std::vector<std::string> args = {"korrin-sim",
                                   "--trace",
                                   "/dev/full",
                                   "--dump",
                                   dir.Path("dump.txt"),
                                   "--usb-out",
                                   dir.Path("usb.bin"),
                                   "--summary-json",
                                   dir.Path("summary.json")};
  // The stream keeps a pointer to the buffer, so the buffer is declared first and outlives it.
  FullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  const int status = RunKorrinSim(std::move(args), out, err);
  EXPECT_EQ(status, sim::tool::ExitOutputFailed);
  // 22980 is the length of the default boot's UART text, so a change to what the driver prints
  // changes this number.
  EXPECT_NE(err.str().find("korrin-sim: stdout: cannot write the 22980 bytes"), std::string::npos)
      << err.str();
  // /dev/full opens like a file but refuses writes with the no-space error, so the failure comes
  // at writing and not at opening.
  EXPECT_NE(err.str().find("korrin-sim: --trace: cannot write '/dev/full': No space left"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("table Bx, 233 records programmed"), std::string::npos);
  std::ifstream dumpFile(dir.Path("dump.txt"));
  const std::string dumped((std::istreambuf_iterator<char>(dumpFile)), {});
  // The file held "old dump" before the run, so this beginning shows that it was replaced and not
  // appended to.
  EXPECT_TRUE(dumped.starts_with("0x00 0x00000018 0x")) << dumped;
  std::ifstream json(dir.Path("summary.json"));
  const std::string summary((std::istreambuf_iterator<char>(json)), {});
  // The failing status in the file shows that the summary takes the failed outputs into account
  // and not just the boot, which went through.
  EXPECT_NE(summary.find("\"exit_status\": 4"), std::string::npos) << summary;
  // Complete files only, under their own names.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dump.txt", "summary.json", "usb.bin"}));
}

} // namespace
