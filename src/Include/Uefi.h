// The few UEFI definitions this driver meets, written from the UEFI calling convention and
// table layouts for x86-64. Slots the driver never calls stay opaque pointers so the layout holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Firmware on x86-64 passes arguments by the Microsoft convention, first in RCX, while a System V
// compiler uses RDI. Each function called across that boundary needs this attribute, or its
// arguments arrive in the wrong registers.
#define EFIAPI __attribute__((ms_abi))

using EFI_STATUS = uint64_t;
using EFI_HANDLE = void*;
using CHAR16 = char16_t;

// The top bit marks an error and the low bits hold its code, so EfiNotFound is 0x800000000000000E.
constexpr EFI_STATUS EfiErrorBit = 0x8000000000000000ULL;
constexpr EFI_STATUS EfiSuccess = 0;
constexpr EFI_STATUS EfiBufferTooSmall = EfiErrorBit | 5;
constexpr EFI_STATUS EfiDeviceError = EfiErrorBit | 7;
constexpr EFI_STATUS EfiNotFound = EfiErrorBit | 14;
constexpr EFI_STATUS EfiTimeout = EfiErrorBit | 18;
constexpr EFI_STATUS EfiIncompatibleVersion = EfiErrorBit | 25;

// Tests the top bit alone: a non-zero status without it, such as a warning of 1, does not count as
// an error.
constexpr bool EfiIsError(EFI_STATUS Status) {
  return (Status & EfiErrorBit) != 0;
}

// The first three fields are little-endian integers in memory, and Data4 is plain bytes in written
// order.
struct EFI_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// All 16 bytes compared, as firmware does for table and variable lookups.
bool GuidEqual(const EFI_GUID& A, const EFI_GUID& B);

struct EFI_TABLE_HEADER {
  uint64_t Signature;
  uint32_t Revision;
  uint32_t HeaderSize;
  uint32_t CRC32;
  uint32_t Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

using EFI_GET_VARIABLE = EFI_STATUS(EFIAPI*)(CHAR16* VariableName, EFI_GUID* VendorGuid,
                                             uint32_t* Attributes, uint64_t* DataSize, void* Data);
using EFI_SET_VARIABLE = EFI_STATUS(EFIAPI*)(CHAR16* VariableName, EFI_GUID* VendorGuid,
                                             uint32_t Attributes, uint64_t DataSize, void* Data);
using EFI_HANDLE_PROTOCOL = EFI_STATUS(EFIAPI*)(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                void** Interface);

// Firmware fills this table, so a slot's position decides which service is called, not its name.
// GetVariable sits after the 24-byte header and six pointers: 24 + 6 * 8 = 72. Dropping an unused
// slot before it would make the call land on another service.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  void* GetTime;
  void* SetTime;
  void* GetWakeupTime;
  void* SetWakeupTime;
  void* SetVirtualAddressMap;
  void* ConvertPointer;
  EFI_GET_VARIABLE GetVariable;
  void* GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  void* GetNextHighMonotonicCount;
  void* ResetSystem;
  void* UpdateCapsule;
  void* QueryCapsuleCapabilities;
  void* QueryVariableInfo;
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 72);

struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  void* RaiseTPL;
  void* RestoreTPL;
  void* AllocatePages;
  void* FreePages;
  void* GetMemoryMap;
  void* AllocatePool;
  void* FreePool;
  void* CreateEvent;
  void* SetTimer;
  void* WaitForEvent;
  void* SignalEvent;
  void* CloseEvent;
  void* CheckEvent;
  void* InstallProtocolInterface;
  void* ReinstallProtocolInterface;
  void* UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // Holds its place in the table: without it LoadImage would move from 200 to 192.
  void* Reserved;
  void* RegisterProtocolNotify;
  void* LocateHandle;
  void* LocateDevicePath;
  void* InstallConfigurationTable;
  void* LoadImage;
  void* StartImage;
  void* Exit;
  void* UnloadImage;
  void* ExitBootServices;
  void* GetNextMonotonicCount;
  void* Stall;
  void* SetWatchdogTimer;
  void* ConnectController;
  void* DisconnectController;
  void* OpenProtocol;
  void* CloseProtocol;
  void* OpenProtocolInformation;
  void* ProtocolsPerHandle;
  void* LocateHandleBuffer;
  void* LocateProtocol;
  void* InstallMultipleProtocolInterfaces;
  void* UninstallMultipleProtocolInterfaces;
  void* CalculateCrc32;
  void* CopyMem;
  void* SetMem;
  void* CreateEventEx;
};
// Sixteen pointers follow the header: 24 + 16 * 8 = 152.
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152);
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 200);

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  // What this points to depends on VendorGuid, so match the GUID before casting.
  void* VendorTable;
};
// The size is also the step between entries when the system table's array is walked.
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  // Ends at offset 36; the compiler adds four bytes of padding so that the next handle starts at
  // 40. Packing the struct would shift every later field.
  uint32_t FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  void* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  void* ConOut;
  EFI_HANDLE StandardErrorHandle;
  void* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  // Bounds the ConfigurationTable array, which has no terminating entry.
  uint64_t NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 88);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 112);

// The image entry every build of the driver exports; firmware (or the model) calls it once.
extern "C" EFI_STATUS EFIAPI KorrinImageEntry(EFI_HANDLE ImageHandle,
                                              EFI_SYSTEM_TABLE* SystemTable);
