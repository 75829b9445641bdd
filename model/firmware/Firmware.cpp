/*
 * Builds UEFI tables inside one object and serves the driver's calls on them from an in-memory
 * variable store. The constructor fills the tables and makes the object current. The static
 * services have no object argument, so the variable services find their store through that current
 * pointer and need a live Firmware whenever they are called. Each GetVariable call is logged with
 * its outcome, failures included, while writes are not logged.
 */
#include "model/firmware/Firmware.h"

#include <cstring>

namespace sim {

const EFI_GUID SetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
const EFI_GUID HobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

namespace {

// The object the static services act on. Each Firmware remembers the one before it, so they nest
// like a stack.
Firmware* gCurrent = nullptr;

constexpr uint64_t SystemTableSignature = 0x5453595320494249;     // "IBI SYST"
constexpr uint64_t BootServicesSignature = 0x56524553544f4f42;    // "BOOTSERV"
constexpr uint64_t RuntimeServicesSignature = 0x56524553544e5552; // "RUNTSERV"

// Other tables beside the HOB list, which a lookup must pass over: the first differs from the
// HOB-list GUID in its last byte only, so a lookup that compares fewer than 16 bytes stops there.
const EFI_GUID OtherTableGuids[] = {
    {0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4E}},
    {0x3D1C5A60, 0x2B7E, 0x4F0A, {0x8C, 0x11, 0x52, 0x6E, 0x90, 0xA4, 0x07, 0xD3}},
};

// A minimal HOB list: a handoff header followed by the end-of-list HOB.
constexpr uint16_t HobTypeHandoff = 0x0001;
constexpr uint16_t HobTypeEndOfList = 0xFFFF;
constexpr uint16_t HandoffLength = 40;
constexpr uint16_t EndLength = 8;

// Packs the first eight bytes of a HOB: type in bits 0 to 15, length in bits 16 to 31, zero above.
// The end HOB gives 0xFFFF | 8 << 16 = 0x0008FFFF.
uint64_t HobHeader(uint16_t type, uint16_t length) {
  return uint64_t{type} | (uint64_t{length} << 16);
}

} // namespace

// The tables point into this object's own members, which is why copying is deleted.
Firmware::Firmware(const FirmwareOptions& options) : previous_(gCurrent) {
  gCurrent = this;
  hobList_[0] = HobHeader(HobTypeHandoff, HandoffLength);
  // The end HOB starts right after the 40-byte handoff HOB: 40 / 8 = 5, the last of the six
  // elements.
  hobList_[HandoffLength / 8] = HobHeader(HobTypeEndOfList, EndLength);

  runtimeServices_.Hdr = {RuntimeServicesSignature, options.headerRevision,
                          sizeof(EFI_RUNTIME_SERVICES), 0, 0};
  runtimeServices_.GetVariable = &GetVariableService;
  runtimeServices_.SetVariable = &SetVariableService;
  bootServices_.Hdr = {BootServicesSignature, options.headerRevision, sizeof(EFI_BOOT_SERVICES), 0,
                       0};
  bootServices_.HandleProtocol = &HandleProtocolService;

  // The HOB list goes between the two other tables, so a lookup must step over one entry to reach
  // it and, when it is missing, run on to the end of the table.
  configurationTable_.push_back({OtherTableGuids[0], &otherTables_[0]});
  if (options.hobEntry != HobEntry::Missing) {
    configurationTable_.push_back(
        {HobListGuid, options.hobEntry == HobEntry::NullTable ? nullptr : hobList_});
  }
  configurationTable_.push_back({OtherTableGuids[1], &otherTables_[1]});

  systemTable_.Hdr = {SystemTableSignature, options.headerRevision, sizeof(EFI_SYSTEM_TABLE), 0, 0};
  systemTable_.FirmwareVendor = vendor_;
  systemTable_.FirmwareRevision = 0x00010000;
  systemTable_.RuntimeServices = &runtimeServices_;
  systemTable_.BootServices = &bootServices_;
  // Count and pointer are taken after the last push_back, since a growing vector moves its
  // elements. An entry added later would leave both stale.
  systemTable_.NumberOfTableEntries = configurationTable_.size();
  systemTable_.ConfigurationTable = configurationTable_.data();
}

// Objects must be destroyed in the reverse order of their construction, or gCurrent would be set
// back to the wrong one.
Firmware::~Firmware() {
  gCurrent = previous_;
}

Firmware* Firmware::Current() {
  return gCurrent;
}

// Copies the GUID's 16 raw bytes into a vector, which gives Key's defaulted comparison something
// it can order.
Firmware::Key Firmware::MakeKey(const std::u16string& name, const EFI_GUID& guid) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&guid);
  return {name, std::vector<uint8_t>(bytes, bytes + sizeof guid)};
}

void Firmware::SetVariable(const std::u16string& name, const EFI_GUID& guid,
                           std::vector<uint8_t> data, uint32_t attributes) {
  variables_[MakeKey(name, guid)] = Variable{guid, attributes, std::move(data)};
}

const Variable* Firmware::FindVariable(const std::u16string& name, const EFI_GUID& guid) const {
  auto it = variables_.find(MakeKey(name, guid));
  return it == variables_.end() ? nullptr : &it->second;
}

unsigned Firmware::CallsFor(const std::u16string& name) const {
  unsigned count = 0;
  for (const VariableCall& call : calls_) {
    count += call.name == name ? 1 : 0;
  }
  return count;
}

EFI_STATUS Firmware::GetVariable(const CHAR16* name, const EFI_GUID* guid, uint32_t* attributes,
                                 uint64_t* dataSize, void* data) {
  // A call with a required pointer missing is logged too, with both sizes as zero because dataSize
  // may be the null one.
  if (name == nullptr || guid == nullptr || dataSize == nullptr) {
    calls_.push_back({name != nullptr ? name : u"",
                      0,
                      0,
                      InvalidParameter,
                      {},
                      guid != nullptr ? *guid : EFI_GUID{},
                      attributes != nullptr,
                      data != nullptr});
    return InvalidParameter;
  }
  // The entry is logged first and completed through this reference, which holds only while nothing
  // else is added to calls_.
  VariableCall& call = calls_.emplace_back(VariableCall{
      name, *dataSize, *dataSize, EfiSuccess, {}, *guid, attributes != nullptr, data != nullptr});
  const Variable* variable = FindVariable(name, *guid);
  if (variable == nullptr) {
    call.status = EfiNotFound;
  } else if (*dataSize < variable->data.size()) {
    *dataSize = variable->data.size();
    // Size is checked before the buffer, so a size query may pass null: for a 12-byte variable,
    // size 0 and no buffer give back 12 and EfiBufferTooSmall. A null buffer with a sufficient
    // size is the invalid case below.
    call.status = EfiBufferTooSmall;
  } else if (data == nullptr) {
    call.status = InvalidParameter;
  } else {
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!variable->data.empty()) {
      std::memcpy(data, variable->data.data(), variable->data.size());
    }
    call.data = variable->data;
    *dataSize = variable->data.size();
    if (attributes != nullptr) {
      *attributes = variable->attributes;
    }
  }
  // When the variable is not found, the caller's size is untouched, so both logged sizes are
  // equal.
  call.sizeReturned = *dataSize;
  return call.status;
}

EFI_STATUS EFIAPI Firmware::GetVariableService(CHAR16* name, EFI_GUID* guid, uint32_t* attributes,
                                               uint64_t* dataSize, void* data) {
  return Current()->GetVariable(name, guid, attributes, dataSize, data);
}

EFI_STATUS EFIAPI Firmware::SetVariableService(CHAR16* name, EFI_GUID* guid, uint32_t attributes,
                                               uint64_t dataSize, void* data) {
  if (name == nullptr || guid == nullptr || (dataSize != 0 && data == nullptr)) {
    return InvalidParameter;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  Current()->SetVariable(name, *guid, std::vector<uint8_t>(bytes, bytes + dataSize), attributes);
  return EfiSuccess;
}

// No protocol is offered: the caller's pointer is cleared, so it can't go on using an old value,
// and the call fails.
EFI_STATUS EFIAPI Firmware::HandleProtocolService(EFI_HANDLE, EFI_GUID*, void** interface) {
  if (interface != nullptr) {
    *interface = nullptr;
  }
  return Unsupported;
}

} // namespace sim
