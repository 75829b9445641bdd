#include "tests/qemu/Probes.h"

#include "src/Include/Hardware.h"
#include "tests/qemu/Com1.h"

namespace {

// Where the driver's SoC registers would be; the boot test holds what answers there against the
// premises of the q35 model.
constexpr uint64_t ProbeMailboxData = 0xE00000D4;
constexpr uint64_t ProbeLpcRevisionId = 0xE00F8008;
constexpr uint16_t ProbePmTimerPort = 0x408;
constexpr uint32_t ProbeWritePattern = 0xA5A5A5A5;
// Where this firmware itself places PCI Express configuration space on q35.
constexpr uint64_t ProbeFirmwareEcamLpcRevisionId = 0xB00F8008;

constexpr uint16_t PciConfigAddressPort = 0xCF8;
constexpr uint16_t PciConfigDataPort = 0xCFC;
constexpr uint32_t PciConfigEnable = 0x80000000;
constexpr uint32_t PciLpcBridgeDevice = 31;
constexpr uint32_t PciDeviceShift = 11;
constexpr uint16_t PciDeviceIdOffset = 2;
constexpr uint32_t PciRevisionIdRegister = 0x08;

void Com1WriteFlag(bool Flag) {
  Com1Write(Flag ? "1" : "0");
}

} // namespace

void ProbeMachine() {
  Com1Write("[korrin-loader] probe mem8:E00F8008=");
  Com1WriteHex64(HwMmioRead8(ProbeLpcRevisionId));
  Com1Write(" mem32:E00000D4=");
  Com1WriteHex64(HwMmioRead32(ProbeMailboxData));
  HwMmioWrite32(ProbeMailboxData, ProbeWritePattern);
  Com1Write(" mem32-after-write:E00000D4=");
  Com1WriteHex64(HwMmioRead32(ProbeMailboxData));
  Com1Write(" io32:0408=");
  Com1WriteHex64(HwIoRead32(ProbePmTimerPort));
  Com1Write(" mem8:B00F8008=");
  Com1WriteHex64(HwMmioRead8(ProbeFirmwareEcamLpcRevisionId));
  Com1Write("\r\n");
}

// The interrupt flag through a save, a clear and both kinds of restore; 32- and 16-bit port
// accesses through the PCI configuration ports; one 64-bit read of a value firmware put there.
void ProbeSeam(EFI_SYSTEM_TABLE* SystemTable) {
  Com1Write("[korrin-loader] seam if=");
  bool Saved = HwInterruptsEnabled();
  Com1WriteFlag(Saved);
  HwDisableInterrupts();
  Com1WriteFlag(HwInterruptsEnabled());
  HwRestoreInterrupts(true);
  Com1WriteFlag(HwInterruptsEnabled());
  HwRestoreInterrupts(false);
  Com1WriteFlag(HwInterruptsEnabled());
  HwRestoreInterrupts(Saved);
  Com1WriteFlag(HwInterruptsEnabled());

  Com1Write(" cf8:00.00.0:00=");
  HwIoWrite32(PciConfigAddressPort, PciConfigEnable);
  Com1WriteHex64(HwIoRead32(PciConfigDataPort));
  Com1Write(" cf8-16:00.00.0:02=");
  Com1WriteHex64(HwIoRead16(PciConfigDataPort + PciDeviceIdOffset));
  Com1Write(" cf8:00.1F.0:08=");
  HwIoWrite32(PciConfigAddressPort,
              PciConfigEnable | (PciLpcBridgeDevice << PciDeviceShift) | PciRevisionIdRegister);
  Com1WriteHex64(HwIoRead32(PciConfigDataPort));
  Com1Write(" mem64:SystemTable=");
  Com1WriteHex64(HwMmioRead64(reinterpret_cast<uint64_t>(&SystemTable->Hdr.Signature)));
  Com1Write("\r\n");
}
