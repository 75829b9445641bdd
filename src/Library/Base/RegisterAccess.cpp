/*
 * Wraps the hardware primitives for memory-mapped registers, I/O ports and PCI configuration
 * space. The wider memory and port accesses assert natural alignment first and then make a single
 * access; byte accesses need no check. PCI configuration takes two steps, an address written to
 * 0xCF8 and data moved through 0xCFC, so those functions hold a PciConfigWindow across both.
 */
#include "src/Library/Base/RegisterAccess.h"

#include "src/Include/DebugAssert.h"
#include "src/Include/Hardware.h"

namespace {

constexpr uint16_t PciConfigAddressPort = 0xCF8;
constexpr uint16_t PciConfigDataPort = 0xCFC;
constexpr uint32_t PciConfigEnable = 0x80000000;
// Bus, device and function move from bits 27..12 of our address to bits 23..8 of CF8.
constexpr uint32_t PciConfigBdfShift = 4;
constexpr uint32_t PciConfigBdfMask = 0xFFFF00;
constexpr uint32_t PciConfigRegisterMask = 0xFC;
constexpr uint32_t PciConfigWordSelect = 0x2;

// Device 31, function 0, register 0x40 comes in as 0xF8040: shifted and masked it gives 0xF800,
// and with the register and enable bit 0x8000F840. Register bits 11..8 are lost, so 0x140 would
// also reach 0x40.
uint32_t PciConfigAddress(uint32_t Address) {
  return PciConfigEnable | ((Address >> PciConfigBdfShift) & PciConfigBdfMask) |
         (Address & PciConfigRegisterMask);
}

// Interrupts stay off while CF8 holds our address, so nothing can retarget it in between; the
// caller's CF8 value and interrupt flag come back afterwards.
class PciConfigWindow {
public:
  explicit PciConfigWindow(uint32_t Address) {
    // Read before interrupts go off; afterwards the flag would always read as disabled and the
    // destructor could never turn them back on.
    mInterruptsWereEnabled = HwInterruptsEnabled();
    HwDisableInterrupts();
    mSavedAddress = HwIoRead32(PciConfigAddressPort);
    HwIoWrite32(PciConfigAddressPort, PciConfigAddress(Address));
  }
  ~PciConfigWindow() {
    // CF8 goes back first: once interrupts return, a handler may run and must find the caller's
    // value there.
    HwIoWrite32(PciConfigAddressPort, mSavedAddress);
    HwRestoreInterrupts(mInterruptsWereEnabled);
  }
  PciConfigWindow(const PciConfigWindow&) = delete;
  PciConfigWindow& operator=(const PciConfigWindow&) = delete;

private:
  bool mInterruptsWereEnabled;
  uint32_t mSavedAddress;
};

} // namespace

uint8_t MmioRead8(uint64_t Address) {
  return HwMmioRead8(Address);
}

uint16_t MmioRead16(uint64_t Address) {
  KORRIN_ASSERT((Address & 1) == 0);
  return HwMmioRead16(Address);
}

uint32_t MmioRead32(uint64_t Address) {
  KORRIN_ASSERT((Address & 3) == 0);
  return HwMmioRead32(Address);
}

uint64_t MmioRead64(uint64_t Address) {
  KORRIN_ASSERT((Address & 7) == 0);
  return HwMmioRead64(Address);
}

void MmioWrite8(uint64_t Address, uint8_t Value) {
  HwMmioWrite8(Address, Value);
}

void MmioWrite16(uint64_t Address, uint16_t Value) {
  KORRIN_ASSERT((Address & 1) == 0);
  HwMmioWrite16(Address, Value);
}

void MmioWrite32(uint64_t Address, uint32_t Value) {
  KORRIN_ASSERT((Address & 3) == 0);
  HwMmioWrite32(Address, Value);
}

void MmioWrite64(uint64_t Address, uint64_t Value) {
  KORRIN_ASSERT((Address & 7) == 0);
  HwMmioWrite64(Address, Value);
}

uint8_t IoRead8(uint16_t Port) {
  return HwIoRead8(Port);
}

uint16_t IoRead16(uint16_t Port) {
  KORRIN_ASSERT((Port & 1) == 0);
  return HwIoRead16(Port);
}

uint32_t IoRead32(uint16_t Port) {
  KORRIN_ASSERT((Port & 3) == 0);
  return HwIoRead32(Port);
}

void IoWrite8(uint16_t Port, uint8_t Value) {
  HwIoWrite8(Port, Value);
}

void IoWrite16(uint16_t Port, uint16_t Value) {
  KORRIN_ASSERT((Port & 1) == 0);
  HwIoWrite16(Port, Value);
}

void IoWrite32(uint16_t Port, uint32_t Value) {
  KORRIN_ASSERT((Port & 3) == 0);
  HwIoWrite32(Port, Value);
}

uint16_t PciPortRead16(uint32_t Address) {
  // Checked before the window opens, so a failed check finds CF8 and the interrupt flag untouched.
  KORRIN_ASSERT((Address & 1) == 0);
  PciConfigWindow Window(Address);
  // CF8 selects a whole dword, so bit 1 of the address picks the half: register 0x06 selects 0x04
  // and reads port 0xCFE.
  return HwIoRead16(static_cast<uint16_t>(PciConfigDataPort + (Address & PciConfigWordSelect)));
}

uint32_t PciPortRead32(uint32_t Address) {
  KORRIN_ASSERT((Address & 3) == 0);
  // Needs a name: an unnamed temporary would restore CF8 before the data access. The return value
  // is read before the destructor runs.
  PciConfigWindow Window(Address);
  return HwIoRead32(PciConfigDataPort);
}

void PciPortWrite32(uint32_t Address, uint32_t Value) {
  KORRIN_ASSERT((Address & 3) == 0);
  PciConfigWindow Window(Address);
  HwIoWrite32(PciConfigDataPort, Value);
}
