// The boot test's EFI/BOOT/BOOTX64.EFI. Firmware starts no boot-service driver from the boot
// path, so this application does it: for each scenario on the ESP it sets or deletes the two
// configuration variables, loads and starts Korrin.efi from its own volume, and frames the run
// with marker lines on COM1. At the end it leaves through the debug-exit port.
#include "src/Include/Hardware.h"
#include "tests/qemu/Com1.h"
#include "tests/qemu/LoaderUefi.h"
#include "tests/qemu/Probes.h"
#include "tests/qemu/Scenarios.h"

namespace {

constexpr uint16_t DebugExitPort = 0xF4;
// QEMU exits with (value << 1) | 1.
constexpr uint8_t DebugExitAllRan = 0x10;
// Makes QEMU exit with (0x11 << 1) | 1 = 35, against 33 when every scenario ran.
constexpr uint8_t DebugExitLoaderFailed = 0x11;

// Size of the buffer given to each file. A file has to be smaller than this, not equal to it.
constexpr uint64_t FileCapacity = 4 * 1024 * 1024;
// Index of the option byte in both variables, so a variable needs at least 819 bytes to carry one.
constexpr uint32_t PnpSettingOffset = 818;
constexpr uint32_t ConfigAttributes =
    EfiVariableNonVolatile | EfiVariableBootServiceAccess | EfiVariableRuntimeAccess;

EFI_GUID ConfigVendorGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
CHAR16 SetupName[] = u"Setup";
CHAR16 SetupRecoveryName[] = u"SetupRecovery";

// Shared by both variables in every scenario. The parser refuses sizes above this capacity, which
// keeps the fill loop inside the array.
uint8_t mVariableData[ScenarioVariableCapacity];

[[noreturn]] void LeaveMachine(uint8_t Code) {
  HwIoWrite8(DebugExitPort, Code);
  // Keeps the promise not to return if the port write does not stop the machine at once.
  for (;;) {
    HwCpuPause();
  }
}

[[noreturn]] void Fail(const char* What, EFI_STATUS Status) {
  Com1Write("[korrin-loader] error ");
  Com1Write(What);
  Com1Write(" status=");
  Com1WriteHex64(Status);
  Com1Write("\r\n");
  LeaveMachine(DebugExitLoaderFailed);
}

void Check(EFI_STATUS Status, const char* What) {
  if (EfiIsError(Status)) {
    Fail(What, Status);
  }
}

struct FileData {
  uint8_t* Bytes;
  uint64_t Size;
};

// Returns the file in a pool buffer that is never freed: the driver's bytes are loaded again for
// each scenario, and the machine is left at the end. What names the step in the error line if
// opening or reading fails.
FileData ReadWholeFile(EFI_BOOT_SERVICES* Services, EFI_FILE_PROTOCOL* Root, const CHAR16* Name,
                       const char* What) {
  EFI_FILE_PROTOCOL* File = nullptr;
  Check(Root->Open(Root, &File, Name, EfiFileModeRead, 0), What);
  void* Buffer = nullptr;
  auto AllocatePool = reinterpret_cast<EFI_ALLOCATE_POOL>(Services->AllocatePool);
  Check(AllocatePool(EfiLoaderData, FileCapacity, &Buffer), "allocate");
  FileData Data{static_cast<uint8_t*>(Buffer), 0};
  for (;;) {
    // Chunk goes in as the room left and comes back as the bytes read; zero marks the end of the
    // file.
    uint64_t Chunk = FileCapacity - Data.Size;
    Check(File->Read(File, &Chunk, Data.Bytes + Data.Size), What);
    if (Chunk == 0) {
      break;
    }
    Data.Size += Chunk;
    // With a full buffer the next read would ask for zero bytes and get zero, which looks just
    // like the end of the file. Failing here keeps a cut-off file from passing as a whole one.
    if (Data.Size == FileCapacity) {
      Fail(What, EfiBufferTooSmall);
    }
  }
  File->Close(File);
  return Data;
}

// Goes from the loader's image handle to the device it was loaded from, then to that device's file
// system and its root directory, so the files come from the same volume as the loader.
EFI_FILE_PROTOCOL* OpenOwnVolume(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES* Services) {
  EFI_GUID LoadedImageGuid = LoadedImageProtocolGuid;
  EFI_GUID FileSystemGuid = SimpleFileSystemProtocolGuid;
  void* Interface = nullptr;
  Check(Services->HandleProtocol(ImageHandle, &LoadedImageGuid, &Interface), "loaded-image");
  auto* Image = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Interface);
  Check(Services->HandleProtocol(Image->DeviceHandle, &FileSystemGuid, &Interface), "file-system");
  auto* FileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(Interface);
  EFI_FILE_PROTOCOL* Root = nullptr;
  Check(FileSystem->OpenVolume(FileSystem, &Root), "open-volume");
  return Root;
}

// A size of zero deletes the variable; deleting one that is not there is fine.
void SetConfigVariable(EFI_RUNTIME_SERVICES* Runtime, CHAR16* Name, uint32_t Size, uint32_t Pnp) {
  // Clears what the previous variable left in the shared buffer, so that only the option byte can
  // differ from zero.
  for (uint32_t Index = 0; Index < Size; ++Index) {
    mVariableData[Index] = 0;
  }
  // A size of 818 ends at index 817 and gets no option byte; 900 with a setting of 4 puts 4 at
  // index 818.
  if (Size > PnpSettingOffset) {
    mVariableData[PnpSettingOffset] = static_cast<uint8_t>(Pnp);
  }
  EFI_STATUS Status =
      Runtime->SetVariable(Name, &ConfigVendorGuid, ConfigAttributes, Size, mVariableData);
  if (Size == 0 && Status == EfiNotFound) {
    return;
  }
  Check(Status, "set-variable");
}

void RunScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable, const FileData& Driver,
                 const Scenario& Entry) {
  // Both variables are set before every start, since they are non-volatile and would otherwise
  // carry over from the scenario before.
  SetConfigVariable(SystemTable->RuntimeServices, SetupName, Entry.SetupSize, Entry.SetupPnp);
  SetConfigVariable(SystemTable->RuntimeServices, SetupRecoveryName, Entry.RecoverySize,
                    Entry.RecoveryPnp);
  auto* Services = SystemTable->BootServices;
  auto LoadImage = reinterpret_cast<EFI_LOAD_IMAGE>(Services->LoadImage);
  auto StartImage = reinterpret_cast<EFI_START_IMAGE>(Services->StartImage);
  EFI_HANDLE Child = nullptr;
  // Each scenario loads a fresh image from the same bytes in memory, so the driver's globals start
  // anew. A load failure ends the whole run.
  Check(LoadImage(0, ImageHandle, nullptr, Driver.Bytes, Driver.Size, &Child), "load-image");

  Com1Write("[korrin-loader] begin ");
  Com1Write(Entry.Name);
  Com1Write("\r\n");
  // The status is reported in the end marker and not checked, so a driver that returns an error
  // does not stop the scenarios after it.
  EFI_STATUS Status = StartImage(Child, nullptr, nullptr);
  Com1Write("[korrin-loader] end ");
  Com1Write(Entry.Name);
  Com1Write(" status=");
  Com1WriteHex64(Status);
  Com1Write("\r\n");
}

} // namespace

// Never returns to the firmware: it leaves through the exit port, with one code after the last
// scenario and another at the first failed step.
extern "C" EFI_STATUS EFIAPI LoaderEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  auto* Services = SystemTable->BootServices;
  Com1Write("\r\n[korrin-loader] start\r\n");
  ProbeMachine();
  ProbeSeam(SystemTable);
  EFI_FILE_PROTOCOL* Root = OpenOwnVolume(ImageHandle, Services);
  FileData Driver = ReadWholeFile(Services, Root, u"Korrin.efi", "read-driver");
  FileData List = ReadWholeFile(Services, Root, u"scenarios.txt", "read-scenarios");

  static Scenario Scenarios[ScenarioCapacity];
  size_t Count = 0;
  // The list is passed with its length because the file's bytes have no terminating zero.
  if (!ParseScenarios(reinterpret_cast<const char*>(List.Bytes), List.Size, Scenarios, &Count)) {
    Fail("parse-scenarios", EfiInvalidParameter);
  }
  Com1Write("[korrin-loader] scenarios ");
  Com1WriteDecimal(static_cast<uint32_t>(Count));
  Com1Write("\r\n");
  for (size_t Index = 0; Index < Count; ++Index) {
    RunScenario(ImageHandle, SystemTable, Driver, Scenarios[Index]);
  }
  Com1Write("[korrin-loader] done\r\n");
  LeaveMachine(DebugExitAllRan);
}
