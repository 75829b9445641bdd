/*
 * Checks the simulated UEFI firmware through the same tables a real image would use: the tests
 * take the system table from sim::Firmware and call the services through its function pointers.
 * Variable lookups are compared by status, returned size, buffer contents and the model's own call
 * log; the configuration table is walked entry by entry to find the HOB list. Every case builds
 * its own firmware object, so no variable or logged call carries over.
 */
#include "model/firmware/Firmware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Adapts const test data to the service's non-const parameters by copying the GUID and casting the
// name. The size works both ways: it carries the buffer's capacity in and the service's answer
// out.
EFI_STATUS Get(sim::Firmware& firmware, const char16_t* name, const EFI_GUID& guid, uint64_t& size,
               void* data, uint32_t* attributes = nullptr) {
  EFI_GUID copy = guid;
  return firmware.SystemTable()->RuntimeServices->GetVariable(const_cast<CHAR16*>(name), &copy,
                                                              attributes, &size, data);
}

TEST(SimFirmware, GetVariableAnswersAsUefiDoes) {
  EFI_GUID otherGuid = sim::SetupVariableGuid;
  // Flips one bit in the last byte, so a comparison that stops before all 16 bytes would wrongly
  // find the variable.
  otherGuid.Data4[7] ^= 1;
  struct Case {
    const char* what;
    const char16_t* name;
    const EFI_GUID* guid;
    uint64_t sizeGiven;
    EFI_STATUS status;
    uint64_t sizeBack;
    bool copied;
  };
  const Case cases[] = {
      {"exact size", u"Setup", &sim::SetupVariableGuid, 925, EfiSuccess, 925, true},
      {"larger buffer", u"Setup", &sim::SetupVariableGuid, 2000, EfiSuccess, 925, true},
      {"one byte short", u"Setup", &sim::SetupVariableGuid, 924, EfiBufferTooSmall, 925, false},
      {"size zero", u"Setup", &sim::SetupVariableGuid, 0, EfiBufferTooSmall, 925, false},
      {"name differs in case", u"setup", &sim::SetupVariableGuid, 925, EfiNotFound, 925, false},
      {"name is a prefix", u"Setu", &sim::SetupVariableGuid, 925, EfiNotFound, 925, false},
      {"GUID differs in the last byte", u"Setup", &otherGuid, 925, EfiNotFound, 925, false},
      {"absent variable", u"SetupRecovery", &sim::SetupVariableGuid, 925, EfiNotFound, 925, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Firmware firmware;
    std::vector<uint8_t> contents(925);
    // The pattern wraps at 256 (index 37 gives 260, stored as 4) and differs from the 0xEE fill,
    // so the comparison below can tell copied from untouched.
    for (size_t i = 0; i < contents.size(); ++i) {
      contents[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    firmware.SetVariable(u"Setup", sim::SetupVariableGuid, contents);
    // The real buffer is 2000 bytes whatever size the row claims, so a copy that runs too far
    // stays in bounds and shows up as a changed byte at index 925.
    std::vector<uint8_t> buffer(2000, 0xEE);
    uint64_t size = c.sizeGiven;
    uint32_t attributes = 0;
    EXPECT_EQ(Get(firmware, c.name, *c.guid, size, buffer.data(), &attributes), c.status);
    EXPECT_EQ(size, c.sizeBack);
    EXPECT_EQ(std::memcmp(buffer.data(), contents.data(), contents.size()) == 0, c.copied);
    EXPECT_EQ(buffer[925], 0xEE); // never past the variable
    EXPECT_EQ(attributes, c.copied ? sim::Firmware::DefaultAttributes : 0u);
    ASSERT_EQ(firmware.VariableCalls().size(), 1u);
    // The log must keep the size as passed in: the 924 row logs 924 although the caller's variable
    // now reads 925.
    EXPECT_EQ(firmware.VariableCalls()[0].sizeGiven, c.sizeGiven);
    EXPECT_EQ(firmware.VariableCalls()[0].status, c.status);
  }
}

TEST(SimFirmware, ConfigurationTableCarriesTheHobListAfterOtherEntries) {
  struct Case {
    const char* what;
    sim::HobEntry entry;
    uint32_t revision;
    size_t hobEntries;
    bool hobTableNull;
  };
  const Case cases[] = {
      {"present", sim::HobEntry::Present, 0x00020046, 1, false},
      {"missing", sim::HobEntry::Missing, 0x00020046, 0, false},
      {"null table", sim::HobEntry::NullTable, 0x0001000A, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Firmware firmware({c.revision, c.entry});
    const EFI_SYSTEM_TABLE* st = firmware.SystemTable();
    EXPECT_EQ(st->Hdr.Revision, c.revision);
    EXPECT_EQ(st->Hdr.Signature, 0x5453595320494249u);
    EXPECT_NE(st->BootServices, nullptr);
    // Holds in the missing row too: other entries are there, and the search has to pass over them
    // without a match.
    ASSERT_GE(st->NumberOfTableEntries, 2u);
    size_t found = 0;
    for (uint64_t i = 0; i < st->NumberOfTableEntries; ++i) {
      const EFI_CONFIGURATION_TABLE& entry = st->ConfigurationTable[i];
      if (std::memcmp(&entry.VendorGuid, &sim::HobListGuid, sizeof(EFI_GUID)) == 0) {
        // Counts on instead of stopping at the first match, so a duplicate entry fails. In the
        // missing row this block never runs and the count alone decides.
        ++found;
        EXPECT_GT(i, 0u) << "the HOB list is never the first entry";
        EXPECT_EQ(entry.VendorTable, c.hobTableNull ? nullptr : firmware.HobList());
      }
    }
    EXPECT_EQ(found, c.hobEntries);
  }
}

TEST(SimFirmware, HandleProtocolIsUnsupported) {
  sim::Firmware firmware;
  EFI_GUID guid{};
  // Starts out non-null so that the final check proves the service cleared it on failure.
  void* interface = &guid;
  EXPECT_EQ(firmware.SystemTable()->BootServices->HandleProtocol(firmware.ImageHandle(), &guid,
                                                                 &interface),
            sim::Firmware::Unsupported);
  EXPECT_EQ(interface, nullptr);
}

} // namespace
