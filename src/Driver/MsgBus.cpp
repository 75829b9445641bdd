#include "src/Driver/MsgBus.h"

#include "src/Library/Base/RegisterAccess.h"

#include <stddef.h>

namespace {

constexpr uint32_t ByteEnablesAll = MsgCtrl::ByteEnables::Constant<0xF>();

// Each class writes with its read opcode plus one.
constexpr uint8_t OpcodeReadClassA = 0x00;
constexpr uint8_t OpcodeReadClassB = 0x04;
constexpr uint8_t OpcodeReadClassC = 0x06;
constexpr uint8_t OpcodeReadOther = 0x10;
constexpr uint8_t OpcodeWriteDelta = 1;

constexpr uint8_t PortsClassA[] = {0x06, 0x10, 0x12, 0x17, 0x51, 0x53};
constexpr uint8_t PortsClassB[] = {0x44, 0x54, 0x55, 0x5A};
constexpr uint8_t PortsClassC[] = {0x04, 0x05, 0x0C, 0x13, 0x15, 0x16, 0x18, 0x45, 0x46,
                                   0x47, 0x48, 0x58, 0x59, 0x63, 0xA0, 0xA2, 0xA9};

template <size_t N> constexpr bool PortIn(const uint8_t (&Ports)[N], uint8_t Port) {
  for (size_t Index = 0; Index < N; Index++) {
    if (Ports[Index] == Port) {
      return true;
    }
  }
  return false;
}

// The classes above are folded at build time into a class per port, two bits each: 64 bytes of
// table and a lookup make a smaller image than searching the lists (64 bytes in Korrin.efi).
enum : uint8_t { ClassOther, ClassA, ClassB, ClassC };
// Indexed by the class numbers above, so both must keep the same order.
constexpr uint8_t OpcodeOfClass[] = {OpcodeReadOther, OpcodeReadClassA, OpcodeReadClassB,
                                     OpcodeReadClassC};
constexpr uint32_t PortCount = 256;
constexpr uint32_t ClassBits = 2;
constexpr uint32_t ClassesPerByte = 8 / ClassBits;
constexpr uint8_t ClassMask = (1u << ClassBits) - 1;

struct PortClassMap {
  uint8_t Packed[PortCount / ClassesPerByte];
};

// ClassOther is 0, so unlisted ports need no entry. Port 0x06 is class A (1) and lands in byte 1,
// bits 4 and 5; with ports 0x04 and 0x05 in class C, that byte becomes 0x1F.
constexpr PortClassMap BuildPortClasses() {
  PortClassMap Map = {};
  for (uint32_t Port = 0; Port < PortCount; Port++) {
    const auto Id = static_cast<uint8_t>(Port);
    const uint8_t Class = PortIn(PortsClassA, Id)   ? ClassA
                          : PortIn(PortsClassB, Id) ? ClassB
                          : PortIn(PortsClassC, Id) ? ClassC
                                                    : ClassOther;
    Map.Packed[Port / ClassesPerByte] |=
        static_cast<uint8_t>(Class << ((Port % ClassesPerByte) * ClassBits));
  }
  return Map;
}

constexpr PortClassMap PortClasses = BuildPortClasses();

// A read of port 0x03 at offset 0x11 uses opcode 0x10 and gives 0x100311F0.
uint32_t MsgCtrlCommand(uint8_t Opcode, uint8_t Port, uint32_t Offset) {
  return MsgCtrl::Opcode::Place(Opcode) | MsgCtrl::Port::Place(Port) |
         MsgCtrl::OffsetLow::Place(Offset) | ByteEnablesAll;
}

// Offset 0x12345678 gives 0x12345600; the low byte travels in the command word.
uint32_t MsgAddrExtValue(uint32_t Offset) {
  return Offset & MsgAddrExt::OffsetHigh::Mask;
}

} // namespace

uint8_t MsgBusReadOpcode(uint8_t Port) {
  const uint8_t Packed = PortClasses.Packed[Port / ClassesPerByte];
  return OpcodeOfClass[(Packed >> ((Port % ClassesPerByte) * ClassBits)) & ClassMask];
}

uint8_t MsgBusWriteOpcode(uint8_t Port) {
  return static_cast<uint8_t>(MsgBusReadOpcode(Port) + OpcodeWriteDelta);
}

uint32_t MsgBusRead32(uint8_t Port, uint32_t Offset) {
  // Written even when the high bits are zero, since the register could still hold those of the
  // previous access.
  MmioWrite32(MsgAddrExtRegister, MsgAddrExtValue(Offset));
  MmioWrite32(MsgCtrlRegister, MsgCtrlCommand(MsgBusReadOpcode(Port), Port, Offset));
  return MmioRead32(MsgDataRegister);
}

void MsgBusWrite32(uint8_t Port, uint32_t Offset, uint32_t Value) {
  MmioWrite32(MsgAddrExtRegister, MsgAddrExtValue(Offset));
  // The data must be in place before the command, or the write would send the old contents.
  MmioWrite32(MsgDataRegister, Value);
  MmioWrite32(MsgCtrlRegister, MsgCtrlCommand(MsgBusWriteOpcode(Port), Port, Offset));
}
