// The LPC bridge (0/31/0): the revision ID the stepping comes from, and the ACPI base register
// whose decode bit turns on the power-management I/O block, where the PM timer answers.
#pragma once

#include "model/devices/AcpiPmTimer.h"
#include "model/devices/PciBus.h"

#include <cstdint>
#include <vector>

namespace sim {

class LpcBridge : public PciFunction {
public:
  static constexpr PciLocation Location{0, 31, 0};
  static constexpr uint16_t RevisionId = 0x08;
  static constexpr uint16_t AcpiBase = 0x40;
  static constexpr uint32_t AcpiDecodeEnable = 0x02;
  static constexpr uint32_t AcpiBaseAddressMask = 0xFF80;

  explicit LpcBridge(uint8_t revision) : PciFunction(Location) { Poke32(RevisionId, revision); }

  // The PM timer in the block the ACPI base register places; none: the block holds nothing.
  void DecodeAcpiBlockTo(AcpiPmTimer& timer);

  uint8_t Revision() const { return static_cast<uint8_t>(Peek32(RevisionId)); }
  uint32_t AcpiBaseRegister() const { return Peek32(AcpiBase); }
  bool AcpiDecodeOn() const { return (AcpiBaseRegister() & AcpiDecodeEnable) != 0; }
  uint16_t AcpiIoBase() const {
    return static_cast<uint16_t>(AcpiBaseRegister() & AcpiBaseAddressMask);
  }
  const char* ConfigRegisterName(uint16_t reg) const override;
  // Each read of the dword that holds the revision ID, with the revision it answered.
  const std::vector<uint8_t>& RevisionAnswers() const { return revisionAnswers_; }

protected:
  uint32_t ReadDword(uint16_t reg) override;
  void WriteDword(uint16_t reg, uint32_t value, uint32_t byteMask) override;
  void Stored(uint16_t reg) override;

private:
  void PlaceAcpiBlock();

  AcpiPmTimer* timer_ = nullptr;
  std::vector<uint8_t> revisionAnswers_;
};

} // namespace sim
