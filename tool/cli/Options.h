// The boot's command line: the flags that set the board and name the outputs, defined on a
// CLI11 app, then resolved (numbers, files and their contents) into a board and outputs.
#pragma once

#include "model/board/Board.h"
#include "model/image/ImageRun.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sim::tool {

// How a variable file holds its bytes: as they are, or as Linux's efivarfs shows a variable
// (a 4-byte little-endian attributes word, then the data).
enum class VariableLayout { Raw, Efivarfs };

struct VariableSource {
  std::optional<std::string> file; // none: the tool builds the contents
  VariableLayout layout = VariableLayout::Raw;
};

struct Options {
  BoardConfig board;
  VariableSource setupSource;
  VariableSource recoverySource;
  std::optional<std::string> outputFile;                   // the UART text; none: stdout
  std::vector<std::pair<std::string, std::string>> inputs; // each input file: its flag, its path
  std::vector<std::string> layoutHints; // a file read in a layout it probably does not have
  std::optional<std::string> dumpFile;
  std::optional<std::string> traceFile;
  std::optional<std::string> usbOutFile;
  std::optional<std::string> summaryJsonFile;
  // A built image to run under emulation instead of the tool's own build, the guest blocks it
  // may run, and where its basic blocks go, each with whether the boot ran it.
  std::optional<std::string> imageFile;
  uint64_t imageRunLimit = image::DefaultRunLimit;
  std::optional<std::string> imageBlocksFile;
  // Registers named by --registers: dumped even when the run never touched them.
  std::vector<RegisterValue> namedRegisters;
  bool strict = false;
};

class BootFlags {
public:
  // Defines the flags on `app`; they stay bound to this object.
  explicit BootFlags(CLI::App& app);

  // After a successful parse. False with `error` naming the bad input.
  bool Resolve(Options& options, std::string& error) const;

private:
  struct Variable {
    std::string pnp;
    std::string size;
    std::string file;
    std::string layout = "raw";
    bool absent = false;
  };
  bool ResolveVariable(const Variable& flags, const char* name, VariableSource& source,
                       VariableSetup& variable, std::vector<std::string>& hints,
                       std::string& error) const;

  Variable setup_;
  Variable recovery_;
  std::string pnp_;
  std::string revision_;
  std::string stepping_;
  std::string output_;
  std::string board_ = "default";
  std::vector<std::string> registerFiles_;
  std::vector<std::string> faults_;
  std::string dump_;
  std::string trace_;
  std::string usbOut_;
  std::string summaryJson_;
  std::string image_;
  std::string runLimit_;
  std::string imageBlocks_;
  bool strict_ = false;
  bool idealDevices_ = false;
  std::string bus_ = "lpc";
  std::string usbTransactionNs_;
  std::string pmTimerStart_;
  std::string firmwareRevision_;
  std::string ehciBase_;
  std::string usbBlockOffset_;
  // Path options and their values: an empty path is refused, not taken as "none".
  std::vector<std::pair<const CLI::Option*, const std::string*>> paths_;
};

} // namespace sim::tool
