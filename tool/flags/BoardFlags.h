// The board's flag group: what the model board is beyond its variables (the revision ID, the
// sideband registers it starts from, its kind, its faults, its figures). Defined once here; the
// boot is the command that takes it.
#pragma once

#include "model/board/Board.h"
#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace sim::flags {

class BoardFlags {
public:
  // Defines the group on `app`; --registers' files are inputs in `paths`.
  BoardFlags(CLI::App& app, PathFlags& paths);

  // After a successful parse: the board's settings in `board` (its variables are not this
  // group's), and the registers --registers named. False with `error` naming the flag.
  bool Resolve(BoardConfig& board, std::vector<RegisterValue>& named, std::string& error) const;

private:
  std::string revision_;
  std::string stepping_;
  std::string kind_ = "default";
  std::vector<std::string> registerFiles_;
  std::vector<std::string> faults_;
  bool idealDevices_ = false;
  std::string bus_ = "lpc";
  std::string usbTransactionNs_;
  std::string pmTimerStart_;
  std::string firmwareRevision_;
  std::string ehciBase_;
  std::string usbBlockOffset_;
};

} // namespace sim::flags
