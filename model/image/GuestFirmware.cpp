#include "model/image/GuestFirmware.h"

#include "model/image/GuestLayout.h"

#include <cstddef>
#include <cstring>

namespace sim::image {

namespace {

// Where each table sits in the firmware block.
constexpr size_t SystemOffset = 0x000;
constexpr size_t RuntimeOffset = 0x100;
constexpr size_t BootOffset = 0x200;
constexpr size_t ConfigOffset = 0x400;
// The room between ConfigOffset and VendorOffset: 0x200 bytes at 24 bytes an entry hold 21
// entries.
constexpr size_t ConfigEntriesMax = (0x600 - ConfigOffset) / sizeof(EFI_CONFIGURATION_TABLE);
constexpr size_t VendorOffset = 0x600;
// 63 characters and a terminator take 128 bytes, so the string ends at 0x680, short of the HOB
// copy.
constexpr size_t VendorCharsMax = 63;
constexpr size_t HobOffset = 0x800;
constexpr size_t HobBytesMax = 0x400;
constexpr size_t OtherOffset = 0xC00;
constexpr size_t OtherSize = 0x40;
constexpr size_t HandleOffset = 0x1000;
constexpr size_t TablesSize = 0x2000;
static_assert(TablesSize <= FirmwareSize);
static_assert(sizeof(EFI_SYSTEM_TABLE) <= RuntimeOffset - SystemOffset);
static_assert(sizeof(EFI_RUNTIME_SERVICES) <= BootOffset - RuntimeOffset);
static_assert(sizeof(EFI_BOOT_SERVICES) <= ConfigOffset - BootOffset);

// Serve and IsServiceTrap divide by this spacing to recover a slot number, so the tables and the
// trap code must both use it.
constexpr size_t TrapSlot = 8;
constexpr uint8_t Ret = 0xC3;
constexpr uint8_t Int3 = 0xCC;
constexpr uint16_t HobEndOfList = 0xFFFF;
constexpr size_t VariableNameCharsMax = 512;
constexpr size_t FifthArgument = 8 + 32; // past the return address and the shadow space

// Counts the pointers after the table header. A 136-byte runtime table less its 24-byte header
// gives 14 slots.
constexpr size_t SlotsOf(size_t tableSize) {
  return (tableSize - sizeof(EFI_TABLE_HEADER)) / sizeof(void*);
}
constexpr size_t RuntimeSlots = SlotsOf(sizeof(EFI_RUNTIME_SERVICES));
constexpr size_t BootSlots = SlotsOf(sizeof(EFI_BOOT_SERVICES));
constexpr size_t GetVariableSlot =
    (offsetof(EFI_RUNTIME_SERVICES, GetVariable) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*);

// Indexed by slot, so the order must match the table's fields. A name left out at the end would
// become a null pointer that Serve appends to a string.
const char* const RuntimeNames[RuntimeSlots] = {
    "GetTime",
    "SetTime",
    "GetWakeupTime",
    "SetWakeupTime",
    "SetVirtualAddressMap",
    "ConvertPointer",
    "GetVariable",
    "GetNextVariableName",
    "SetVariable",
    "GetNextHighMonotonicCount",
    "ResetSystem",
    "UpdateCapsule",
    "QueryCapsuleCapabilities",
    "QueryVariableInfo",
};
const char* const BootNames[BootSlots] = {
    "RaiseTPL",
    "RestoreTPL",
    "AllocatePages",
    "FreePages",
    "GetMemoryMap",
    "AllocatePool",
    "FreePool",
    "CreateEvent",
    "SetTimer",
    "WaitForEvent",
    "SignalEvent",
    "CloseEvent",
    "CheckEvent",
    "InstallProtocolInterface",
    "ReinstallProtocolInterface",
    "UninstallProtocolInterface",
    "HandleProtocol",
    "Reserved",
    "RegisterProtocolNotify",
    "LocateHandle",
    "LocateDevicePath",
    "InstallConfigurationTable",
    "LoadImage",
    "StartImage",
    "Exit",
    "UnloadImage",
    "ExitBootServices",
    "GetNextMonotonicCount",
    "Stall",
    "SetWatchdogTimer",
    "ConnectController",
    "DisconnectController",
    "OpenProtocol",
    "CloseProtocol",
    "OpenProtocolInformation",
    "ProtocolsPerHandle",
    "LocateHandleBuffer",
    "LocateProtocol",
    "InstallMultipleProtocolInterfaces",
    "UninstallMultipleProtocolInterfaces",
    "CalculateCrc32",
    "CopyMem",
    "SetMem",
    "CreateEventEx",
};

template <typename T> T* GuestPointer(uint64_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// Does no bounds check: callers stay inside the block through the size assertions and the entry
// and character limits above.
template <typename T> void Put(std::vector<uint8_t>& block, size_t offset, const T& value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// A table's service slots, each pointing at its trap.
void FillSlots(void* slots, size_t count, uint64_t firstTrap) {
  for (size_t slot = 0; slot < count; ++slot) {
    // Runtime slot 6, GetVariable, gets TrapBase + 48. The address is copied as bytes because the
    // fields have differing function pointer types.
    const uint64_t trap = firstTrap + slot * TrapSlot;
    std::memcpy(static_cast<uint8_t*>(slots) + slot * sizeof(void*), &trap, sizeof trap);
  }
}

// A null address fails without touching guest memory, so optional pointers need no separate test.
template <typename T> bool ReadValue(GuestMemory& memory, uint64_t address, T& value) {
  return address != 0 && memory.Read(address, &value, sizeof value);
}

} // namespace

std::vector<uint8_t> GuestFirmware::Traps() {
  std::vector<uint8_t> traps((RuntimeSlots + BootSlots + 1) * TrapSlot, Int3);
  for (size_t slot = 0; slot <= RuntimeSlots + BootSlots; ++slot) {
    traps[slot * TrapSlot] = Ret; // a trap returns once served
  }
  return traps;
}

GuestFirmware::GuestFirmware(Firmware& firmware) : firmware_(firmware), tables_(TablesSize, 0) {
  const EFI_SYSTEM_TABLE& host = *firmware.SystemTable();

  EFI_RUNTIME_SERVICES runtime{};
  runtime.Hdr = host.RuntimeServices->Hdr;
  FillSlots(&runtime.GetTime, RuntimeSlots, TrapBase);
  Put(tables_, RuntimeOffset, runtime);
  EFI_BOOT_SERVICES boot{};
  boot.Hdr = host.BootServices->Hdr;
  FillSlots(&boot.RaiseTPL, BootSlots, TrapBase + RuntimeSlots * TrapSlot);
  Put(tables_, BootOffset, boot);

  // The configuration table: the model's entries in its order; the HOB list's copied along.
  const auto* hob = static_cast<const uint8_t*>(firmware.HobList());
  size_t hobBytes = 0;
  while (hobBytes + 4 <= HobBytesMax) {
    uint16_t type = 0, length = 0;
    std::memcpy(&type, hob + hobBytes, 2);
    std::memcpy(&length, hob + hobBytes + 2, 2);
    hobBytes += length;
    if (type == HobEndOfList || length == 0 || hobBytes > HobBytesMax) {
      break;
    }
  }
  std::memcpy(tables_.data() + HobOffset, hob, hobBytes < HobBytesMax ? hobBytes : HobBytesMax);
  const size_t entries =
      host.NumberOfTableEntries < ConfigEntriesMax ? host.NumberOfTableEntries : ConfigEntriesMax;
  for (size_t index = 0; index < entries; ++index) {
    EFI_CONFIGURATION_TABLE entry = host.ConfigurationTable[index];
    const void* table = entry.VendorTable;
    const uint64_t guest = table == nullptr ? 0
                           : table == hob   ? FirmwareBase + HobOffset
                                            : FirmwareBase + OtherOffset + index * OtherSize;
    entry.VendorTable = GuestPointer<void>(guest);
    Put(tables_, ConfigOffset + index * sizeof entry, entry);
  }

  for (size_t index = 0;
       host.FirmwareVendor != nullptr && index < VendorCharsMax && host.FirmwareVendor[index] != 0;
       ++index) {
    Put(tables_, VendorOffset + index * 2, host.FirmwareVendor[index]);
  }

  EFI_SYSTEM_TABLE system{};
  system.Hdr = host.Hdr;
  system.FirmwareRevision = host.FirmwareRevision;
  system.FirmwareVendor = GuestPointer<CHAR16>(FirmwareBase + VendorOffset);
  system.RuntimeServices = GuestPointer<EFI_RUNTIME_SERVICES>(FirmwareBase + RuntimeOffset);
  system.BootServices = GuestPointer<EFI_BOOT_SERVICES>(FirmwareBase + BootOffset);
  system.NumberOfTableEntries = entries;
  system.ConfigurationTable = GuestPointer<EFI_CONFIGURATION_TABLE>(FirmwareBase + ConfigOffset);
  Put(tables_, SystemOffset, system);
}

uint64_t GuestFirmware::SystemTable() {
  return FirmwareBase + SystemOffset;
}

uint64_t GuestFirmware::ImageHandle() {
  return FirmwareBase + HandleOffset;
}

uint64_t GuestFirmware::ReturnTrap() {
  return TrapBase + (RuntimeSlots + BootSlots) * TrapSlot;
}

bool GuestFirmware::IsServiceTrap(uint64_t address) {
  return address >= TrapBase && address < ReturnTrap() && (address - TrapBase) % TrapSlot == 0;
}

uint64_t GuestFirmware::Serve(uint64_t trap, const ServiceCall& call, GuestMemory& memory,
                              ModelFaults& faults) {
  const size_t slot = (trap - TrapBase) / TrapSlot;
  if (slot == GetVariableSlot) {
    return GetVariable(call, memory);
  }
  const bool runtime = slot < RuntimeSlots;
  faults.Note(std::string("the image called ") + (runtime ? "runtime" : "boot") + " service " +
              (runtime ? RuntimeNames[slot] : BootNames[slot - RuntimeSlots]) +
              ", which the model does not serve");
  return Firmware::Unsupported;
}

// The model's own service, given host copies of what the guest's pointers reach; a pointer the
// guest gave as null, or that reaches no guest memory, goes in as null.
uint64_t GuestFirmware::GetVariable(const ServiceCall& call, GuestMemory& memory) {
  const uint64_t namePointer = call.args[0];
  const uint64_t guidPointer = call.args[1];
  const uint64_t attributesPointer = call.args[2];
  const uint64_t sizePointer = call.args[3];
  uint64_t dataPointer = 0;
  // If the stack slot can't be read, the pointer stays 0 and the call goes on as one without a
  // data buffer.
  ReadValue(memory, call.rsp + FifthArgument, dataPointer);

  std::u16string name;
  bool nameRead = namePointer != 0;
  // Reads one character at a time, so nothing beyond the terminator is touched, even at the edge
  // of mapped memory. A failed read discards the whole name, and a name without a terminator is
  // cut at 512 characters.
  for (size_t index = 0; nameRead && index < VariableNameCharsMax; ++index) {
    char16_t c = 0;
    nameRead = memory.Read(namePointer + index * 2, &c, sizeof c);
    if (c == 0) {
      break;
    }
    name.push_back(c);
  }
  EFI_GUID guid{};
  const bool guidRead = ReadValue(memory, guidPointer, guid);
  uint64_t size = 0;
  const bool sizeRead = ReadValue(memory, sizePointer, size);

  // Looked up ahead of the call only to learn how many bytes the variable holds.
  const Variable* variable = nameRead && guidRead ? firmware_.FindVariable(name, guid) : nullptr;
  const size_t held = variable != nullptr ? variable->data.size() : 0;
  // Takes the smaller of the two sizes, so a huge size from the guest costs no host memory: 4096
  // offered for a 4-byte variable allocates 4. The service still sees the guest's own size, so it
  // must not write more than the variable holds.
  std::vector<uint8_t> buffer(size < held ? size : held);
  uint8_t none = 0;
  uint32_t attributes = 0;
  // An empty vector's data() may be null, which would look like a missing buffer; `none` keeps a
  // non-null guest pointer non-null.
  void* data = dataPointer == 0 ? nullptr : buffer.empty() ? &none : buffer.data();
  const EFI_STATUS status = firmware_.SystemTable()->RuntimeServices->GetVariable(
      nameRead ? name.data() : nullptr, guidRead ? &guid : nullptr,
      attributesPointer != 0 ? &attributes : nullptr, sizeRead ? &size : nullptr, data);

  // Written back whatever the status, because a caller with too small a buffer learns the needed
  // size from it.
  if (sizeRead) {
    memory.Write(sizePointer, &size, sizeof size);
  }
  if (status == EfiSuccess) {
    if (dataPointer != 0 && !buffer.empty()) {
      memory.Write(dataPointer, buffer.data(), buffer.size());
    }
    if (attributesPointer != 0) {
      memory.Write(attributesPointer, &attributes, sizeof attributes);
    }
  }
  return status;
}

} // namespace sim::image
