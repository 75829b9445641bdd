#include "tool/flags/BoardFlags.h"

#include "tool/files/RegisterFile.h"
#include "tool/flags/FaultRows.h"
#include "tool/flags/Number.h"

#include <cctype>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sim::flags {

namespace {

constexpr uint64_t ByteMax = 0xFF;
constexpr uint64_t UsbTransactionNsMax = 1000000000; // a second
const char* const Group = "Board";

// The lower revision ID of each stepping's pair (SocSteppingOf's table).
uint8_t SteppingRevision(std::string name) {
  for (char& c : name) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  constexpr std::pair<std::string_view, uint8_t> Steppings[] = {
      {"A0", 0x01}, {"A1", 0x03}, {"B0", 0x05}, {"B1", 0x07},
      {"B2", 0x09}, {"B3", 0x0B}, {"B4", 0x0D}, {"OTHER", 0x0F}};
  for (const auto& [stepping, revision] : Steppings) {
    if (name == stepping) {
      return revision;
    }
  }
  return 0x05; // checked at the parse
}

} // namespace

BoardFlags::BoardFlags(CLI::App& app, PathFlags& paths) {
  auto number = [&](const char* name, std::string& target, uint64_t max, const char* help) {
    return app.add_option(name, target, help)->check(NumberUpTo(max))->type_name("N")->group(Group);
  };
  CLI::Option* revision =
      number("--revision", revision_, ByteMax, "LPC bridge revision ID")->default_str("0x05");
  CLI::Option* stepping =
      app.add_option("--stepping", stepping_,
                     "the revision ID of a stepping: A0 (0x01), A1 (0x03), B0 (0x05), B1 (0x07), "
                     "B2 (0x09), B3 (0x0B), B4 (0x0D), other (0x0F)")
          ->check(
              CLI::IsMember({"A0", "A1", "B0", "B1", "B2", "B3", "B4", "other"}, CLI::ignore_case))
          ->type_name("NAME")
          ->group(Group);
  revision->excludes(stepping);
  paths
      .AddInputs(app, "--registers", registerFiles_,
                 "initial sideband registers, lines PORT OFFSET VALUE; repeatable")
      ->group(Group);
  app.add_option("--board", kind_, "default, or q35: what QEMU's q35 under OVMF answers")
      ->check(CLI::IsMember({"default", "q35"}))
      ->type_name("KIND")
      ->default_str("default")
      ->group(Group);
  app.add_option("--fault", faults_, "a broken device, repeatable (see below)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->group(Group);
  app.add_flag("--ideal-devices", idealDevices_,
               "devices take no time of their own (the UART's line, the USB bus)")
      ->group(Group);
  app.add_option("--bus", bus_,
                 "what an access costs: lpc (a port access 1 us) or fast (a port access 100 ns)")
      ->check(CLI::IsMember({"lpc", "fast"}))
      ->type_name("KIND")
      ->default_str("lpc")
      ->group(Group);
  number("--usb-transaction-ns", usbTransactionNs_, UsbTransactionNsMax,
         "every debug-port transaction takes N ns on the bus (0: its wire time, about 1 us)")
      ->default_str("0");
  number("--pm-timer-start", pmTimerStart_, sim::AcpiPmTimer::CounterMask,
         "the PM timer's 24-bit counter at power-on")
      ->default_str("0");
  number("--firmware-revision", firmwareRevision_, UINT32_MAX, "the system table header's revision")
      ->default_str("0x00020046");
  number("--ehci-base", ehciBase_, UINT32_MAX, "the EHCI controller's memory base")
      ->default_str("0x90000000");
  number("--usb-block-offset", usbBlockOffset_, UINT16_MAX,
         "the debug-port block's offset from the memory base, as the handle holds it (the block "
         "is where the 32-bit sum lands)")
      ->default_str("0xA0");
}

bool BoardFlags::Resolve(BoardConfig& board, std::vector<RegisterValue>& named,
                         std::string& error) const {
  board.kind = kind_ == "q35" ? BoardKind::Q35 : BoardKind::Default;
  if (!revision_.empty()) {
    board.revision = static_cast<uint8_t>(NumberOf(revision_));
  }
  if (!stepping_.empty()) {
    board.revision = SteppingRevision(stepping_);
  }
  // q35 has nothing of the SoC: a revision or a register state given for it would change nothing.
  if (board.kind == BoardKind::Q35) {
    const char* flag = !revision_.empty()        ? "--revision"
                       : !stepping_.empty()      ? "--stepping"
                       : !registerFiles_.empty() ? "--registers"
                                                 : nullptr;
    if (flag != nullptr) {
      error = std::string(flag) +
              " sets what --board q35 has not: its configuration window reads " +
              "zeros, revision and sideband registers alike";
      return false;
    }
  }
  const auto lines = files::ReadRegisterFiles(registerFiles_, error);
  if (!lines) {
    error = "--registers: " + error;
    return false;
  }
  for (const files::RegisterLine& line : *lines) {
    board.registers.push_back(line.record);
    named.push_back(line.record);
  }
  for (const std::string& fault : faults_) {
    if (!ParseFault(fault, board.faults, error)) {
      error = "--fault: " + error;
      return false;
    }
  }
  board.idealDevices = idealDevices_;
  board.accessCosts = bus_ == "fast" ? FastBusCosts : LpcBusCosts;
  auto set = [](const std::string& text, auto& target) {
    if (!text.empty()) {
      target = static_cast<std::remove_reference_t<decltype(target)>>(NumberOf(text));
    }
  };
  set(usbTransactionNs_, board.usbTransactionNs);
  set(pmTimerStart_, board.pmTimerStart);
  set(firmwareRevision_, board.firmware.headerRevision);
  set(ehciBase_, board.ehciMemoryBase);
  set(usbBlockOffset_, board.usbBlockOffset);
  return true;
}

} // namespace sim::flags
