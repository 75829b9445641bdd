// The UEFI interfaces only the test loader meets (the driver's own types come from Uefi.h):
// the loaded image, the simple file system and file protocols, pool allocation and the image
// services, laid out as UEFI defines them for x86-64.
#pragma once

#include "src/Include/Uefi.h"

using EFI_BOOLEAN = uint8_t;

constexpr EFI_STATUS EfiLoadError = EfiErrorBit | 1;
// UEFI marks errors with the top bit of the status; the low bits hold the code.
constexpr EFI_STATUS EfiInvalidParameter = EfiErrorBit | 2;

// Attribute bits, combined with OR. UEFI requires boot-service access wherever runtime access is
// set.
constexpr uint32_t EfiVariableNonVolatile = 0x1;
constexpr uint32_t EfiVariableBootServiceAccess = 0x2;
constexpr uint32_t EfiVariableRuntimeAccess = 0x4;

// The memory type UEFI assigns to data of a loaded application.
constexpr uint32_t EfiLoaderData = 2;

constexpr uint64_t EfiFileModeRead = 0x1;

// Protocols are looked up by these values, so every byte has to match the UEFI definition.
inline constexpr EFI_GUID LoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID SimpleFileSystemProtocolGuid = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// Firmware fills this structure in, so field order and widths are fixed. Fields the loader does
// not use stay to hold the later ones in place.
struct EFI_LOADED_IMAGE_PROTOCOL {
  uint32_t Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  void* FilePath;
  void* Reserved;
  uint32_t LoadOptionsSize;
  void* LoadOptions;
  void* ImageBase;
  uint64_t ImageSize;
  uint32_t ImageCodeType;
  uint32_t ImageDataType;
  void* Unload;
};
// Revision takes 4 bytes and 4 of padding, then two pointers follow: 8 + 8 + 8 = 24.
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24);

// Declared ahead because the function types below take pointers to it, and the structure in turn
// holds those function types.
struct EFI_FILE_PROTOCOL;
using EFI_FILE_OPEN = EFI_STATUS(EFIAPI*)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                          const CHAR16* FileName, uint64_t OpenMode,
                                          uint64_t Attributes);
using EFI_FILE_CLOSE = EFI_STATUS(EFIAPI*)(EFI_FILE_PROTOCOL* This);
using EFI_FILE_READ = EFI_STATUS(EFIAPI*)(EFI_FILE_PROTOCOL* This, uint64_t* BufferSize,
                                          void* Buffer);

// Slots the loader never calls are plain pointers: they have the size of a function pointer and
// keep Read at its offset.
struct EFI_FILE_PROTOCOL {
  uint64_t Revision;
  EFI_FILE_OPEN Open;
  EFI_FILE_CLOSE Close;
  void* Delete;
  EFI_FILE_READ Read;
  void* Write;
  void* GetPosition;
  void* SetPosition;
  void* GetInfo;
  void* SetInfo;
  void* Flush;
};
// Revision and the three pointers before Read take 8 bytes each. A wrong offset would call some
// other firmware function.
static_assert(offsetof(EFI_FILE_PROTOCOL, Read) == 32);

// Its one function hands out the root directory, from which the files are opened by name.
struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  uint64_t Revision;
  EFI_STATUS(EFIAPI* OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);
};

// Boot-service slots Uefi.h leaves opaque, typed here for the loader's calls.
using EFI_ALLOCATE_POOL = EFI_STATUS(EFIAPI*)(uint32_t PoolType, uint64_t Size, void** Buffer);
using EFI_LOAD_IMAGE = EFI_STATUS(EFIAPI*)(EFI_BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                           void* DevicePath, void* SourceBuffer,
                                           uint64_t SourceSize, EFI_HANDLE* ImageHandle);
using EFI_START_IMAGE = EFI_STATUS(EFIAPI*)(EFI_HANDLE ImageHandle, uint64_t* ExitDataSize,
                                            CHAR16** ExitData);
