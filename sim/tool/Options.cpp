/*
 * Turns the command line into an Options value in one left-to-right pass. ParseOptions sorts each
 * argument into an option with a value or a bare switch, fetches the value, and hands both to the
 * Parser, which writes into the caller's Options as it goes. The two PnP numbers wait in a Pending
 * until the pass ends, because their defaults depend on the other options; Finish then settles
 * them. The first failure stops the pass with a message in `error`, and the Options keep whatever
 * was stored before it.
 */
#include "Options.h"

#include "Faults.h"
#include "Numbers.h"
#include "RegisterFile.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string_view>

namespace sim::tool {

// Options.h declares this extern, which gives the const pointer external linkage; without that
// include it would be private to this file. A new option needs a line here, a branch in
// Parser::Flag, and its name in either TakesValue or IsSwitch.
const char* const UsageText =
    "usage: korrin-sim [options]\n"
    "Boots the driver on a model board; stdout gets the bytes the UART sent.\n"
    "korrin-sim-usb is the same tool on the build with the USB debug-port output on.\n"
    "  --pnp N             PnpSetting in Setup (and in SetupRecovery unless --recovery-pnp)\n"
    "  --revision N        LPC bridge revision ID\n"
    "  --no-setup          no \"Setup\" variable\n"
    "  --setup-size N      \"Setup\" is N bytes\n"
    "  --setup FILE        \"Setup\" holds the bytes of FILE\n"
    "  --no-recovery       no \"SetupRecovery\" variable\n"
    "  --recovery-size N   \"SetupRecovery\" is N bytes\n"
    "  --recovery FILE     \"SetupRecovery\" holds the bytes of FILE\n"
    "  --recovery-pnp N    PnpSetting in SetupRecovery\n"
    "  --registers FILE    initial sideband registers, lines PORT OFFSET VALUE\n"
    "  --dump FILE         final registers the run touched or FILE named, same format\n"
    "  --trace FILE        every access in order, one per line\n"
    "  --board KIND        default | q35\n"
    "  --fault NAME        a broken device, repeatable: uart-stuck (line status never shows the\n"
    "                      holding register empty), timer-stuck (the PM timer stops), and the\n"
    "                      debug device's answer to every transaction: usb-never-done,\n"
    "                      usb-error, usb-nak (one of the three); before that, NAK or error\n"
    "                      on the first N: usb-nak-first=N, usb-error-first=N (one of the two)\n"
    "  --ideal-devices     devices take no time of their own (the UART's line, the USB bus)\n"
    "  --usb-out FILE      the bytes the debug device accepted, in order (empty with korrin-sim)\n"
    "  --help              this text\n"
    "Numbers are decimal or hexadecimal with 0x. Exit status: 0 done, 1 the image returned\n"
    "an error status, 2 bad input, 3 stopped at the breakpoint trap.\n";

namespace {

// Variables larger than this are refused: the model holds them in memory.
constexpr uint64_t VariableSizeMax = 0x100000;
constexpr uint64_t ByteMax = 0xFF;

// An empty optional means the option was not given, which differs from zero: `--pnp 0` is a
// setting like any other.
struct Pending {
  std::optional<uint8_t> pnp;
  std::optional<uint8_t> recoveryPnp;
};

// Opened in binary mode so that variable contents arrive byte for byte, without newline
// translation. If the file does not open, `contents` is left as it was.
bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

class Parser {
public:
  Parser(Options& options, std::string& error) : options_(options), error_(error) {}

  // `value` is null for switches, so only branches for names listed in TakesValue may read it.
  // There is no final else: a name accepted by TakesValue or IsSwitch but lacking a branch here
  // would be ignored without a message.
  bool Flag(std::string_view flag, const char* value) {
    BoardConfig& board = options_.board;
    if (flag == "--help") {
      // The pass goes on after --help, so a bad option later on the line still fails the parse.
      options_.help = true;
    } else if (flag == "--no-setup") {
      // No option sets `present` back to true, so a --setup FILE after --no-setup still leaves it
      // false.
      board.setup.present = false;
    } else if (flag == "--no-recovery") {
      board.recovery.present = false;
    } else if (flag == "--pnp") {
      return Byte(flag, value, pending_.pnp);
    } else if (flag == "--recovery-pnp") {
      return Byte(flag, value, pending_.recoveryPnp);
    } else if (flag == "--revision") {
      std::optional<uint8_t> revision;
      if (!Byte(flag, value, revision)) {
        return false;
      }
      // Byte returned true, so the optional holds a number here.
      board.revision = *revision;
    } else if (flag == "--setup-size") {
      return Size(flag, value, board.setup.size);
    } else if (flag == "--recovery-size") {
      return Size(flag, value, board.recovery.size);
    } else if (flag == "--setup") {
      return Contents(flag, value, board.setup);
    } else if (flag == "--recovery") {
      return Contents(flag, value, board.recovery);
    } else if (flag == "--registers") {
      return Registers(flag, value);
    } else if (flag == "--dump") {
      options_.dumpFile = value;
    } else if (flag == "--trace") {
      options_.traceFile = value;
      board.trace = true;
    } else if (flag == "--board") {
      return Board(flag, value);
    } else if (flag == "--fault") {
      return Fault(flag, value);
    } else if (flag == "--usb-out") {
      options_.usbOutFile = value;
    } else if (flag == "--ideal-devices") {
      board.idealDevices = true;
    }
    return true;
  }

  // Runs after the last option, so the order of options does not change the result. A number from
  // the command line is stored even when a file was given; a file without a number leaves the
  // optional empty; with neither, PnpAutomatic is used. `--pnp 2` alone gives 2 to both variables,
  // `--pnp 2 --recovery-pnp 0` gives 2 and 0, and `--setup FILE` alone leaves the first empty and
  // the second automatic.
  void Finish() {
    BoardConfig& board = options_.board;
    auto keepOr = [](const VariableSetup& variable) -> std::optional<uint8_t> {
      if (variable.contents.has_value()) {
        return std::nullopt; // a file's own byte stands
      }
      return PnpAutomatic;
    };
    board.setup.pnp = pending_.pnp ? pending_.pnp : keepOr(board.setup);
    board.recovery.pnp = pending_.recoveryPnp ? pending_.recoveryPnp
                         : pending_.pnp       ? pending_.pnp
                                              : keepOr(board.recovery);
  }

private:
  // Returns false in every case, so a caller can report and leave in one statement.
  bool Fail(std::string_view flag, const std::string& what) {
    error_ = std::string(flag) + ": " + what;
    return false;
  }

  bool Number(std::string_view flag, const char* value, uint64_t max, uint64_t& out) {
    const auto number = ParseNumber(value, max);
    if (!number) {
      std::ostringstream what;
      what << "'" << value << "' is not a number from 0 to " << max;
      return Fail(flag, what.str());
    }
    out = *number;
    return true;
  }

  bool Byte(std::string_view flag, const char* value, std::optional<uint8_t>& out) {
    uint64_t number = 0;
    if (!Number(flag, value, ByteMax, number)) {
      return false;
    }
    // Number has already refused anything above 255, so the cast drops no bits.
    out = static_cast<uint8_t>(number);
    return true;
  }

  bool Size(std::string_view flag, const char* value, std::optional<size_t>& out) {
    uint64_t number = 0;
    if (!Number(flag, value, VariableSizeMax, number)) {
      return false;
    }
    out = static_cast<size_t>(number);
    return true;
  }

  bool Contents(std::string_view flag, const char* path, VariableSetup& variable) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
      return Fail(flag, std::string("cannot read '") + path + "'");
    }
    variable.contents = std::vector<uint8_t>(bytes.begin(), bytes.end());
    return true;
  }

  bool Registers(std::string_view flag, const char* path) {
    std::string text;
    if (!ReadFile(path, text)) {
      return Fail(flag, std::string("cannot read '") + path + "'");
    }
    // ParseRegisters puts its own NAME:LINE message in error_, so this path does not go through
    // Fail, which would replace it. One malformed line means that no register of the file is
    // added.
    const auto records = ParseRegisters(text, path, error_);
    if (!records) {
      return false;
    }
    // Appending makes several --registers files add up, in command-line order.
    for (const RegisterValue& r : *records) {
      options_.board.registers.push_back(r);
      options_.namedRegisters.push_back(r);
    }
    return true;
  }

  bool Board(std::string_view flag, const char* value) {
    const std::string_view kind = value;
    if (kind == "default") {
      options_.board.kind = BoardKind::Default;
    } else if (kind == "q35") {
      options_.board.kind = BoardKind::Q35;
    } else {
      return Fail(flag, "'" + std::string(kind) + "' is not a board (default, q35)");
    }
    return true;
  }

  bool Fault(std::string_view flag, const char* value) {
    std::string what;
    // Fail runs only when ParseFault returns false, and puts the option's name in front of the
    // text in `what`.
    return ParseFault(value, options_.board, what) || Fail(flag, what);
  }

  Options& options_;
  std::string& error_;
  Pending pending_;
};

// Decides whether ParseOptions consumes the next argument. Names must match whole, so `--pnp=2` is
// an unknown option.
bool TakesValue(std::string_view flag) {
  static constexpr std::string_view withValue[] = {
      "--pnp",      "--revision",     "--setup-size", "--setup", "--recovery-size",
      "--recovery", "--recovery-pnp", "--registers",  "--dump",  "--trace",
      "--board",    "--fault",        "--usb-out"};
  for (std::string_view name : withValue) {
    if (flag == name) {
      return true;
    }
  }
  return false;
}

bool IsSwitch(std::string_view flag) {
  return flag == "--help" || flag == "--no-setup" || flag == "--no-recovery" ||
         flag == "--ideal-devices";
}

} // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  Parser parser(options, error);
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    const char* value = nullptr;
    if (TakesValue(flag)) {
      if (i + 1 >= argc) {
        error = std::string(flag) + ": needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like: `--dump --trace` names a dump file
      // called --trace. The increment keeps the loop from reading it again as an option.
      value = argv[++i];
    } else if (!IsSwitch(flag)) {
      error = "unknown option '" + std::string(flag) + "' (see --help)";
      return false;
    }
    if (!parser.Flag(flag, value)) {
      return false;
    }
  }
  parser.Finish();
  return true;
}

} // namespace sim::tool
