// The debug-port handle record as the earlier boot phase leaves it in memory below 4 GiB, and
// the register-space location that holds its address. Plain RAM: the driver reads and writes
// the fields the port needs; the rest of the record is that phase's business and stays zero.
#pragma once

#include <array>
#include <cstdint>

#include "model/devices/EhciController.h"
#include "model/machine/Device.h"

namespace sim {

class EhciDebugHandle : public Device {
public:
  static constexpr uint32_t RecordSize = 0x40;
  static constexpr uint32_t RegBlock = 0x18;       // 64-bit
  static constexpr uint32_t ReadyFlag = 0x20;      // 8-bit
  static constexpr uint32_t RegBlockOffset = 0x26; // 16-bit
  static constexpr uint32_t OutEndpoint = 0x2F;    // 8-bit
  static constexpr uint32_t OutToggle = 0x31;      // 8-bit

  static constexpr uint8_t DefaultEndpoint = 1;

  // Fills the record as the earlier phase does after setting the port up (ready, block at
  // +0xA0, endpoint 1, DATA0 next) and stores its address in the controller's register space.
  EhciDebugHandle(uint32_t address, EhciController& controller);

  std::vector<Region*> Regions() override { return {&record_}; }
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;
  const char* RegisterName(unsigned region, uint64_t offset, unsigned width,
                           bool write) const override;

  uint32_t Address() const { return address_; }
  uint8_t Byte(uint32_t offset) const { return bytes_[offset]; }
  void SetByte(uint32_t offset, uint8_t value) { bytes_[offset] = value; }
  uint64_t Field(uint32_t offset, unsigned width) const;
  void SetField(uint32_t offset, unsigned width, uint64_t value);

private:
  Region record_;
  uint32_t address_;
  std::array<uint8_t, RecordSize> bytes_{};
};

} // namespace sim
