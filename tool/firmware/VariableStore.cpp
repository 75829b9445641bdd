#include "tool/firmware/VariableStore.h"

#include "tool/firmware/Parse.h"
#include "tool/firmware/Utf16.h"

#include <algorithm>
#include <iterator>

namespace sim::firmware {

namespace {

constexpr size_t StoreHeaderBytes = 28; // signature, size, format, state, reserved
constexpr size_t StoreSize = 16;
constexpr size_t StoreFormat = 20;
constexpr size_t StoreState = 21;
constexpr uint8_t Formatted = 0x5A;
constexpr uint8_t Healthy = 0xFE;
constexpr size_t HeaderAlignment = 4;

constexpr uint16_t StartId = 0x55AA;
constexpr uint8_t StateAdded = 0x3F;
// This and StateDeleted are masks to be ANDed onto a state, not states themselves.
constexpr uint8_t StateInDeletedTransition = 0xFE; // cleared on top of added
constexpr uint8_t StateDeleted = 0xFD;             // cleared on top of added
constexpr uint8_t StateHeaderValidOnly = 0x7F;

// Header fields: start, state, reserved, attributes; an authenticated header then has its
// monotonic count, time stamp and public key index; both end with name size, data size, vendor.
constexpr size_t VarState = 2;
constexpr size_t VarAttributes = 4;
constexpr size_t AuthenticatedTail = 8 + 16 + 4;
constexpr size_t PlainHeaderBytes = 8 + 4 + 4 + 16;
constexpr size_t AuthenticatedHeaderBytes = PlainHeaderBytes + AuthenticatedTail;

constexpr uint32_t AttributeNonVolatile = 0x1;
constexpr uint32_t AttributesAuthenticatedWrite = 0x10 | 0x20;

size_t HeaderBytes(bool authenticated) {
  return authenticated ? AuthenticatedHeaderBytes : PlainHeaderBytes;
}
// Both header forms end in name size (4), data size (4) and vendor (16), so the field lies 24
// bytes before the end: at 8 in a plain header of 32, at 36 in an authenticated one of 60.
size_t NameSizeField(bool authenticated) {
  return HeaderBytes(authenticated) - 24;
}

// 0x3F and 0x3E. A variable in transition still counts as live until its deleted bit is cleared
// too.
bool Live(uint8_t state) {
  return state == StateAdded || state == (StateAdded & StateInDeletedTransition);
}
// 0x3D, 0x3C, and 0x7F for a record that got no further than its header. Such records are still
// read in full, because their sizes lead to the next one.
bool Gone(uint8_t state) {
  return state == (StateAdded & StateDeleted) ||
         state == (StateAdded & StateDeleted & StateInDeletedTransition) ||
         state == StateHeaderValidOnly;
}

} // namespace

size_t VariableRecordBytes(const VariableStore& store, const StoreVariable& variable) {
  return HeaderBytes(store.authenticated) + Utf16(variable.name).size() + variable.data.size();
}

const StoreVariable* LiveVariable(const VariableStore& store, const std::string& name,
                                  const Guid& vendor) {
  const StoreVariable* found = nullptr;
  for (const StoreVariable& variable : store.variables) {
    if (variable.live && variable.name == name && variable.vendor == vendor) {
      found = &variable;
    }
  }
  return found;
}

std::string AttributesText(uint32_t attributes) {
  static const char* const Names[] = {"NV", "BS", "RT", "HR", "AW", "AT", "AP"};
  std::string names;
  for (size_t bit = 0; bit < std::size(Names); ++bit) {
    if ((attributes & (1u << bit)) != 0) {
      names += (names.empty() ? "" : ", ") + std::string(Names[bit]);
    }
  }
  if ((attributes >> std::size(Names)) != 0) {
    names += (names.empty() ? "" : ", ") + std::string("others");
  }
  return Hex(attributes) + (names.empty() ? "" : " (" + names + ")");
}

VariableStore ReadVariableStore(const Bytes& file) {
  Node volume;
  try {
    volume = ParseVolume(file.data(), file.size(), 0);
  } catch (const FormatError& error) {
    throw FormatError(std::string("not a variables file: ") + error.what());
  }
  if (!(volume.guid == guids::NvData)) {
    throw FormatError("not a variables file: its volume's file system is " + volume.guid.Text() +
                      ", not NV data");
  }
  const size_t storeAt = Read16(file.data() + 48); // the volume's header length
  if (storeAt + StoreHeaderBytes > volume.size) {
    throw FormatError("the variable store header does not fit its volume");
  }
  const uint8_t* header = file.data() + storeAt;
  VariableStore store;
  const Guid signature = Guid::At(header);
  if (signature == guids::AuthenticatedStore) {
    store.authenticated = true;
  } else if (!(signature == guids::PlainStore)) {
    throw FormatError("store at " + Hex(storeAt) + ": signature " + signature.Text() +
                      " is neither an authenticated nor a plain variable store's");
  }
  const size_t size = Read32(header + StoreSize);
  if (size < StoreHeaderBytes || storeAt + size > volume.size) {
    throw FormatError("store at " + Hex(storeAt) + ": size " + Hex(size) +
                      " does not fit its volume of " + Hex(volume.size) + " bytes");
  }
  if (header[StoreFormat] != Formatted || header[StoreState] != Healthy) {
    throw FormatError("store at " + Hex(storeAt) + ": format " + Hex(header[StoreFormat]) +
                      ", state " + Hex(header[StoreState]) + " (a usable store has 0x5A, 0xFE)");
  }
  store.offset = storeAt;
  store.start = AlignUp(storeAt + StoreHeaderBytes, HeaderAlignment);
  store.end = storeAt + size;
  const size_t headerBytes = HeaderBytes(store.authenticated);
  size_t cursor = store.start;
  while (cursor + headerBytes <= store.end && Read16(file.data() + cursor) == StartId) {
    const uint8_t* at = file.data() + cursor;
    const std::string where = "variable at " + Hex(cursor);
    const size_t nameSize = Read32(at + NameSizeField(store.authenticated));
    const size_t dataSize = Read32(at + NameSizeField(store.authenticated) + 4);
    const size_t room = store.end - cursor - headerBytes;
    if (nameSize > room || dataSize > room - nameSize) {
      throw FormatError(where + ": name of " + std::to_string(nameSize) + " and data of " +
                        std::to_string(dataSize) + " bytes run past the store's end");
    }
    StoreVariable variable;
    variable.offset = cursor;
    variable.name = FromUtf16(at + headerBytes, nameSize);
    if (nameSize < 4 || nameSize % 2 != 0 || Utf16(variable.name).size() != nameSize) {
      throw FormatError(where + ": its name of " + std::to_string(nameSize) +
                        " bytes is not a UCS-2 string ending in its zero");
    }
    const uint8_t state = at[VarState];
    if (!Live(state) && !Gone(state)) {
      throw FormatError(where + " (\"" + variable.name + "\"): state " + Hex(state) +
                        " is none a store writes");
    }
    variable.live = Live(state);
    variable.attributes = Read32(at + VarAttributes);
    variable.vendor = Guid::At(at + headerBytes - 16);
    const uint8_t* data = at + headerBytes + nameSize;
    variable.data.assign(data, data + dataSize);
    store.variables.push_back(std::move(variable));
    cursor = AlignUp(cursor + headerBytes + nameSize + dataSize, HeaderAlignment);
  }
  store.freeOffset = std::min(cursor, store.end);
  const auto used = std::find_if(file.begin() + static_cast<ptrdiff_t>(store.freeOffset),
                                 file.begin() + static_cast<ptrdiff_t>(store.end),
                                 [](uint8_t byte) { return byte != 0xFF; });
  if (used != file.begin() + static_cast<ptrdiff_t>(store.end)) {
    throw FormatError("store: data at " + Hex(static_cast<size_t>(used - file.begin())) +
                      " after the last variable, where the store should be erased (not a "
                      "variable header: start " +
                      Hex(Read16(file.data() + store.freeOffset)) + ")");
  }
  return store;
}

Bytes WriteVariables(const Bytes& file, const Guid& vendor, const std::vector<std::string>& remove,
                     const std::vector<StoreVariable>& add) {
  const VariableStore store = ReadVariableStore(file);
  Bytes out = file;
  auto named = [&](const StoreVariable& variable, const std::vector<std::string>& names) {
    return variable.live && variable.vendor == vendor &&
           std::find(names.begin(), names.end(), variable.name) != names.end();
  };
  std::vector<std::string> replaced = remove;
  for (const StoreVariable& variable : add) {
    replaced.push_back(variable.name);
  }
  std::vector<StoreVariable> kept;
  for (const StoreVariable& variable : store.variables) {
    if (named(variable, replaced)) {
      out[variable.offset + VarState] &= StateDeleted;
    } else if (variable.live) {
      kept.push_back(variable);
    }
  }
  const size_t headerBytes = HeaderBytes(store.authenticated);
  size_t cursor = store.freeOffset;
  for (const StoreVariable& variable : add) {
    if ((variable.attributes & AttributeNonVolatile) == 0 ||
        (variable.attributes & AttributesAuthenticatedWrite) != 0) {
      throw FormatError("\"" + variable.name + "\": attributes " + Hex(variable.attributes) +
                        "; the store takes non-volatile variables without authenticated writes");
    }
    const Bytes name = Utf16(variable.name);
    Bytes record(headerBytes, 0);
    WriteLe(record.data(), StartId, 2);
    record[VarState] = StateAdded;
    WriteLe(record.data() + VarAttributes, variable.attributes, 4);
    WriteLe(record.data() + NameSizeField(store.authenticated), name.size(), 4);
    WriteLe(record.data() + NameSizeField(store.authenticated) + 4, variable.data.size(), 4);
    std::copy(vendor.bytes.begin(), vendor.bytes.end(), record.end() - 16);
    record.insert(record.end(), name.begin(), name.end());
    record.insert(record.end(), variable.data.begin(), variable.data.end());
    if (cursor + record.size() > store.end) {
      throw FormatError("the store has " + std::to_string(store.end - cursor) + " bytes free, \"" +
                        variable.name + "\" needs " + std::to_string(record.size()));
    }
    std::copy(record.begin(), record.end(), out.begin() + static_cast<ptrdiff_t>(cursor));
    cursor = AlignUp(cursor + record.size(), HeaderAlignment);
  }

  // Read back: the file still a store, the new variables live once each with their bytes, the
  // others as they were, nothing outside the store changed.
  VariableStore after;
  try {
    after = ReadVariableStore(out);
  } catch (const FormatError& error) {
    throw FormatError(std::string("the written store does not read back: ") + error.what());
  }
  std::vector<StoreVariable> others;
  for (const StoreVariable& variable : after.variables) {
    if (!variable.live) {
      continue;
    }
    const auto wanted = std::find_if(add.begin(), add.end(), [&](const StoreVariable& a) {
      return a.name == variable.name && vendor == variable.vendor;
    });
    if (wanted == add.end()) {
      others.push_back(variable);
    } else if (wanted->data != variable.data || wanted->attributes != variable.attributes) {
      throw FormatError("\"" + variable.name + "\" reads back different from what was written");
    }
  }
  for (const StoreVariable& variable : add) {
    const auto count =
        std::count_if(after.variables.begin(), after.variables.end(), [&](const StoreVariable& v) {
          return v.live && v.name == variable.name && v.vendor == vendor;
        });
    if (count != 1) {
      throw FormatError("\"" + variable.name + "\" is live " + std::to_string(count) +
                        " times in the written store");
    }
  }
  if (others != kept ||
      !std::equal(out.begin() + static_cast<ptrdiff_t>(store.end), out.end(),
                  file.begin() + static_cast<ptrdiff_t>(store.end)) ||
      !std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(store.start), file.begin())) {
    throw FormatError("the written store changed more than the variables named");
  }
  return out;
}

} // namespace sim::firmware
