// The model firmware as the image meets it in guest memory: the system table, its boot and
// runtime services tables and the configuration table laid out as UEFI lays them out for x86-64,
// copied from the model's own tables (header revision, which entries, the HOB list), with every
// service slot pointing at a trap of its own. GetVariable's trap carries the call, under the MS
// x64 convention, into the model's own service; a call of any other service is a model fault.
#pragma once

#include "model/firmware/Firmware.h"
#include "model/machine/ModelFaults.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim::image {

// The guest's memory, as the trap reads the arguments and writes the answers.
class GuestMemory {
public:
  virtual ~GuestMemory() = default;
  virtual bool Read(uint64_t address, void* bytes, size_t size) = 0;
  virtual bool Write(uint64_t address, const void* bytes, size_t size) = 0;
};

// A service call as it reached its trap: the four register arguments and the stack pointer
// (pointing at the return address; the fifth argument lies past it and the 32-byte shadow space).
struct ServiceCall {
  uint64_t args[4];
  uint64_t rsp;
};

class GuestFirmware {
public:
  // Lays out `firmware`'s tables for guest memory at FirmwareBase and its traps at TrapBase.
  explicit GuestFirmware(Firmware& firmware);

  const std::vector<uint8_t>& Tables() const { return tables_; }
  // The traps' code, the same for every firmware: a return at each service's slot.
  static std::vector<uint8_t> Traps();
  static uint64_t SystemTable();
  static uint64_t ImageHandle();
  // Where the image's entry returns to.
  static uint64_t ReturnTrap();
  static bool IsServiceTrap(uint64_t address);

  // Serves the service whose trap is at `trap`; returns the status for RAX.
  uint64_t Serve(uint64_t trap, const ServiceCall& call, GuestMemory& memory, ModelFaults& faults);

private:
  uint64_t GetVariable(const ServiceCall& call, GuestMemory& memory);

  Firmware& firmware_;
  std::vector<uint8_t> tables_;
};

} // namespace sim::image
