// The EHCI debug port's register block with every transaction's ending scripted: after how many
// status reads it shows done (or never), whether the error bit is set, which handshake PID it
// received, and junk in the status bits software does not own. Shadows the block in the
// controller's register space (attached before the controller). Each go is recorded with the
// packet the block held, and how many status reads it ran for, for the harness to check.
#pragma once

#include "model/machine/Machine.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fuzz {

struct PortAnswer {
  static constexpr uint32_t NeverDone = 0xFFFFFFFF;
  uint32_t doneAfterReads = 0; // status reads that still show it running
  bool error = false;
  uint8_t handshake = 0xD2; // ACK
  uint32_t junk = 0;        // status bits outside software's and done, error and go
};

struct PortTransaction {
  uint32_t control = 0; // as written with go
  uint8_t tokenPid = 0;
  uint8_t sendPid = 0;
  uint8_t address = 0;
  uint8_t endpoint = 0;
  std::string data; // the length field's count of data bytes
  PortAnswer answer;
  uint32_t readsWhileRunning = 0;
};

class ScriptedDebugPort : public sim::Device {
public:
  static constexpr uint32_t BlockSize = 0x20;
  static constexpr uint32_t Length = 0x0000000F;
  static constexpr uint32_t WriteBit = 0x00000010;
  static constexpr uint32_t Go = 0x00000020;
  static constexpr uint32_t Error = 0x00000040;
  static constexpr uint32_t InUse = 0x00000400;
  static constexpr uint32_t Done = 0x00010000;
  static constexpr uint32_t Enabled = 0x10000000;
  static constexpr uint32_t Owner = 0x40000000;
  static constexpr uint32_t Software = Length | WriteBit | InUse | Enabled | Owner;
  // Exception field, reserved bits: what a device may leave set in the status.
  static constexpr uint32_t JunkBits = ~(Software | Go | Error | Done);

  // The block at `base`; the handle location (block + 8) holds `handle`, as the earlier boot
  // phase leaves it, and the port is owned, enabled and in use.
  ScriptedDebugPort(uint64_t base, uint32_t handle);

  // Answers in order; past the script every transaction is acknowledged at once.
  void Script(std::deque<PortAnswer> answers) { script_ = std::move(answers); }

  // In front of a controller's own debug block at the same place.
  std::vector<sim::Region*> Regions() override { return {&region_}; }
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;

  const std::vector<PortTransaction>& Transactions() const { return transactions_; }
  bool Running() const { return running_; }
  // Go written while a transaction ran: the driver lost track of the port.
  uint64_t GoWhileRunning() const { return goWhileRunning_; }
  uint32_t Handle() const;

private:
  uint32_t Control() const;
  void SetControl(uint32_t value);
  void Start(uint32_t control);

  sim::Region region_;
  std::array<uint8_t, BlockSize> bytes_{};
  std::deque<PortAnswer> script_;
  std::vector<PortTransaction> transactions_;
  bool running_ = false;
  uint64_t goWhileRunning_ = 0;
};

} // namespace fuzz
