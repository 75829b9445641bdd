// The firmware the driver's entry receives: a system table with boot and runtime services and a
// configuration table, backed by this object. The services are EFIAPI functions that reach the
// firmware object made current by the constructor, as the machine does for the seam.
#pragma once

#include "src/Include/Uefi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The vendor GUID of the configuration variables and the GUID of the HOB list.
extern const EFI_GUID SetupVariableGuid;
extern const EFI_GUID HobListGuid;

// The platform's configuration record ("Setup", "SetupRecovery") as its firmware lays it out:
// 925 bytes, the power-and-performance option PnpSetting at byte 818, where 3 selects the
// register table by the silicon's stepping.
constexpr uint64_t SetupRecordSize = 925;
constexpr uint64_t PnpSettingByte = 818;
constexpr uint8_t PnpSelectByStepping = 3;

enum class HobEntry { Present, Missing, NullTable };

struct FirmwareOptions {
  uint32_t headerRevision = 0x00020046; // 2.70
  HobEntry hobEntry = HobEntry::Present;
};

struct Variable {
  EFI_GUID guid;
  uint32_t attributes;
  std::vector<uint8_t> data;
};

// What one GetVariable call asked and got.
struct VariableCall {
  std::u16string name;
  uint64_t sizeGiven;
  uint64_t sizeReturned;
  EFI_STATUS status;
  std::vector<uint8_t> data; // what the store wrote into the caller's buffer
  // The other arguments: the vendor GUID, and whether an attributes reference and a buffer were
  // passed (their addresses mean nothing across backends; the image's live in guest memory).
  EFI_GUID guid{};
  bool attributesGiven = false;
  bool bufferGiven = false;
};

class Firmware {
public:
  static constexpr EFI_STATUS InvalidParameter = EfiErrorBit | 2;
  static constexpr EFI_STATUS Unsupported = EfiErrorBit | 3;
  static constexpr uint32_t DefaultAttributes = 0x7; // non-volatile, boot and runtime access

  explicit Firmware(const FirmwareOptions& options = {});
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  EFI_SYSTEM_TABLE* SystemTable() { return &systemTable_; }
  EFI_HANDLE ImageHandle() { return &imageHandleTarget_; }

  void SetVariable(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data,
                   uint32_t attributes = DefaultAttributes);
  const Variable* FindVariable(const std::u16string& name, const EFI_GUID& guid) const;

  const std::vector<VariableCall>& VariableCalls() const { return calls_; }
  unsigned CallsFor(const std::u16string& name) const;
  const void* HobList() const { return hobList_; }

  static Firmware* Current();

private:
  static EFI_STATUS EFIAPI GetVariableService(CHAR16* name, EFI_GUID* guid, uint32_t* attributes,
                                              uint64_t* dataSize, void* data);
  static EFI_STATUS EFIAPI SetVariableService(CHAR16* name, EFI_GUID* guid, uint32_t attributes,
                                              uint64_t dataSize, void* data);
  static EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE handle, EFI_GUID* protocol,
                                                 void** interface);
  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, uint32_t* attributes,
                         uint64_t* dataSize, void* data);

  struct Key {
    std::u16string name;
    std::vector<uint8_t> guid;
    auto operator<=>(const Key&) const = default;
  };
  static Key MakeKey(const std::u16string& name, const EFI_GUID& guid);

  EFI_SYSTEM_TABLE systemTable_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_RUNTIME_SERVICES runtimeServices_{};
  std::vector<EFI_CONFIGURATION_TABLE> configurationTable_;
  uint64_t hobList_[6] = {};
  uint64_t otherTables_[2] = {};
  char16_t vendor_[8] = u"Model";
  uint64_t imageHandleTarget_ = 0;
  std::map<Key, Variable> variables_;
  std::vector<VariableCall> calls_;
  Firmware* previous_ = nullptr;
};

} // namespace sim
