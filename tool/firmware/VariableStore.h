// The variable store of a firmware's variables file: the NV-data volume, the store header
// after it, then variables back to back, each a header (authenticated or plain, as the store's
// signature says), its UCS-2 name, its data right after the name, the next header at the next
// 4-byte boundary, erased bytes after the last.
#pragma once

#include "tool/firmware/Bytes.h"
#include "tool/firmware/Guid.h"

#include <string>
#include <vector>

namespace sim::firmware {

struct StoreVariable {
  std::string name;
  Guid vendor;
  uint32_t attributes = 0;
  Bytes data;
  bool live = true;  // false: deleted, or a write that never completed
  size_t offset = 0; // of its header, in the file
  bool operator==(const StoreVariable&) const = default;
};

struct VariableStore {
  bool authenticated = false;
  size_t offset = 0; // of the store's header, in the file
  size_t start = 0;  // of the first variable
  size_t end = 0;    // of the store
  size_t freeOffset = 0;
  std::vector<StoreVariable> variables;
};

// The bytes a variable's record takes in the store: header, name and data.
size_t VariableRecordBytes(const VariableStore& store, const StoreVariable& variable);

// "0x7 (NV, BS, RT)": the attribute bits by their usual names.
std::string AttributesText(uint32_t attributes);

// The live variable of that name and vendor (the last, should a store hold two), or none.
const StoreVariable* LiveVariable(const VariableStore& store, const std::string& name,
                                  const Guid& vendor);

// Every variable of the file's store; a FormatError saying what was found when it is not one.
VariableStore ReadVariableStore(const Bytes& file);

// A copy of the file with the live variables named in `remove` (under `vendor`) deleted and
// `add` appended, read back and checked: the added ones live once with their data, every other
// live variable as it was, the bytes outside the store untouched.
Bytes WriteVariables(const Bytes& file, const Guid& vendor, const std::vector<std::string>& remove,
                     const std::vector<StoreVariable>& add);

} // namespace sim::firmware
