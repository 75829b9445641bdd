// `firmware map|insert|vars|var|ffs`: a firmware image's map, the driver's file put into its DXE
// volume, "Setup"/"SetupRecovery" written into a copy of a variables file, a variable read back
// out of one, the driver's file built from its image.
#pragma once

#include "tool/flags/PathFlags.h"
#include "tool/flags/VariableFlags.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct FirmwareOptions {
  CLI::App* map = nullptr;
  CLI::App* insert = nullptr;
  CLI::App* vars = nullptr;
  CLI::App* var = nullptr;
  CLI::App* ffs = nullptr;
  std::string input; // map, insert: the image; vars: the variables file; ffs: the driver image
  std::string file;  // insert: the .ffs
  std::string output;
  std::string guid;
  std::string name; // empty: Korrin, or KorrinUsb
  std::string fileVersion;
  std::string variable = "Setup"; // var: the variable, its vendor, the layout of its file
  std::string vendor;
  std::string layout = "raw";
  bool usb = false;        // the USB build's file: its own name and GUID
  bool production = false; // the production build's, likewise
  bool inPlace = false;    // insert, vars: the input image or store edited in place
  flags::PathFlags paths;
  std::optional<flags::VariableFlags> variables; // vars
};

CLI::App* AddFirmwareCommand(CLI::App& parent, FirmwareOptions& options);
// 0 done, 1 map: the image is damaged, 2 an input refused (nothing written), 4 an output could
// not be written.
int RunFirmware(const FirmwareOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err);

} // namespace sim::commands
