// The image backend on small made-up images: what the emulated CPU's operations, a service call,
// a wild access, an access the pages' protection refuses and a hang become on the board. The
// built images' agreement with the hosted build is tests/image's.
#include "model/image/ImageRun.h"
#include "model/board/Boot.h"
#include "model/image/GuestLayout.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/PeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::image::ImageBase;

struct ImageBoot {
  sim::BootResult result;
  std::vector<std::string> trace;
};

ImageBoot BootCode(const std::vector<uint8_t>& code,
                   uint64_t runLimit = sim::image::DefaultRunLimit) {
  std::string error;
  const auto image = sim::image::LoadPeImage(support::BuildPeImage({code, {}, ImageBase}),
                                             ImageBase, "test.efi", error);
  if (!image) {
    ADD_FAILURE() << error;
    return {};
  }
  sim::image::ImageEntry entry(*image, {runLimit, nullptr});
  sim::BoardConfig board;
  board.idealDevices = true;
  board.trace = true;
  ImageBoot boot{sim::Boot(board, nullptr, &entry), {}};
  boot.trace = sim::FormatTrace(boot.result.trace);
  return boot;
}

bool Has(const std::vector<sim::ModelFault>& faults, const std::string& text) {
  for (const sim::ModelFault& fault : faults) {
    if (fault.what.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class ImageRun : public testing::Test {
protected:
  void SetUp() override {
    if (!sim::image::EmulatorAvailable()) {
      GTEST_SKIP() << sim::image::EmulatorMissing;
    }
  }
};

TEST_F(ImageRun, CpuOperationsAndAccessesReachTheMachineInOrder) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const ImageBoot boot = BootCode({
      0xFA,                         // cli
      0x66, 0xBA, 0xFD, 0x03,       // mov dx, 0x3FD
      0xEC,                         // in al, dx
      0xFB,                         // sti
      0x9C,                         // pushfq
      0x58,                         // pop rax
      0xF3, 0x90,                   // pause
      0xB9, 0x00, 0x00, 0x00, 0xE0, // mov ecx, 0xE0000000
      0x48, 0x8B, 0x01,             // mov rax, [rcx]: one access of 64 bits
      0xB8, 0x2A, 0x00, 0x00, 0x00, // mov eax, 42
      0xC3,                         // ret
  });
  EXPECT_EQ(boot.result.status, 42u);
  EXPECT_TRUE(boot.result.stopped.empty()) << boot.result.stopped;
  const std::vector<std::string> expected = {"cpu cli",   "io r8 0x03FD 0x60",
                                             "cpu sti",   "cpu pushf",
                                             "cpu pause", "mem r64 0xE0000000 0xFFFFFFFFFFFFFFFF"};
  EXPECT_EQ(boot.trace, expected);
}

TEST_F(ImageRun, TheBreakpointTrapStopsTheBoot) {
  const ImageBoot boot = BootCode({0xCC, 0xC3});
  EXPECT_TRUE(boot.result.trapped);
  ASSERT_FALSE(boot.trace.empty());
  EXPECT_EQ(boot.trace.back(), "cpu int3");
}

TEST_F(ImageRun, AnAccessNoDeviceDecodesIsAFaultNamingTheInstruction) {
  const ImageBoot boot =
      BootCode({0x8B, 0x04, 0x25, 0x00, 0x50, 0x34, 0x12, // mov eax, [0x12345000]
                0xC3});
  EXPECT_EQ(boot.result.status, 0xFFFFFFFFu); // the bus reads all-ones
  EXPECT_TRUE(Has(boot.result.modelFaults,
                  "read of 32 bits at 0x12345000 that no device decodes, by 'mov eax, dword "
                  "ptr [0x12345000]' at 0x100401000 (image offset 0x1000, .text+0x0, read and "
                  "execute)"));
}

TEST_F(ImageRun, AServiceTheModelDoesNotServeIsAFault) {
  const ImageBoot boot = BootCode({
      0x48, 0x83, 0xEC, 0x28,             // sub rsp, 40
      0x48, 0x8B, 0x42, 0x60,             // mov rax, [rdx + 96]: BootServices
      0xFF, 0x90, 0x98, 0x00, 0x00, 0x00, // call [rax + 152]: HandleProtocol
      0x48, 0x83, 0xC4, 0x28,             // add rsp, 40
      0xC3,
  });
  EXPECT_EQ(boot.result.status, sim::Firmware::Unsupported);
  EXPECT_TRUE(Has(boot.result.modelFaults, "boot service HandleProtocol"));
}

TEST_F(ImageRun, AWildPointerOutsideMemoryStopsTheRun) {
  const ImageBoot boot = BootCode({0x48, 0xB8, 0, 0, 0, 0, 3, 0, 0, 0, // mov rax, 0x300000000
                                   0x48, 0x8B, 0x00,                   // mov rax, [rax]
                                   0xC3});
  EXPECT_EQ(boot.result.status, sim::image::StoppedStatus);
  EXPECT_NE(boot.result.stopped.find("outside guest memory"), std::string::npos)
      << boot.result.stopped;
}

// The limit counts guest blocks, so a run ends at the same place on any machine, and says where.
TEST_F(ImageRun, AHangEndsAtTheRunLimitWhereverItIsRun) {
  const ImageBoot spin = BootCode({0xEB, 0xFE}, 1000); // jmp $
  EXPECT_EQ(spin.result.status, sim::image::StoppedStatus);
  EXPECT_EQ(spin.result.stopped.rfind("the image did not return within the run limit (1000 guest "
                                      "blocks); it stood at 'jmp 0x100401000' at 0x100401000 "
                                      "(image offset 0x1000, .text+0x0, read and execute)",
                                      0),
            0u)
      << spin.result.stopped;
  const std::vector<uint8_t> poll = {0x66, 0xBA, 0xFD, 0x03, // mov dx, 0x3FD
                                     0xEC,                   // in al, dx
                                     0xEB, 0xFD};            // jmp back to the in
  const ImageBoot first = BootCode(poll, 100000);
  const ImageBoot second = BootCode(poll, 100000);
  EXPECT_NE(first.result.stopped.find("ms of model time"), std::string::npos)
      << first.result.stopped;
  EXPECT_EQ(first.result.stopped, second.result.stopped);
  EXPECT_EQ(first.trace.size(), second.trace.size());
}

// Memory as protecting firmware maps it: code read and execute, data read and write, the headers
// read-only; a write or a run the page does not allow is a model fault that ends the run,
// naming the instruction, the address and the section.
TEST_F(ImageRun, ThePagesProtectionIsAFaultNamingInstructionAddressAndSection) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    const char* fault; // none: the run returns
  };
  const Case cases[] = {
      {"WriteIntoCode",
       {0x48, 0x8D, 0x05, 0x00, 0x00, 0x00, 0x00, // lea rax, [rip]: the next instruction
        0xC6, 0x00, 0x90,                         // mov byte ptr [rax], 0x90
        0xC3},
       "the image wrote 1 byte at 0x100401007 (image offset 0x1007, .text+0x7, read and execute), "
       "by 'mov byte ptr [rax], 0x90' at 0x100401007 (image offset 0x1007, .text+0x7, read and "
       "execute)"},
      {"WriteIntoTheHeaders",
       {0x48, 0xB8, 0x3C, 0x00, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00, // mov rax, 0x10040003C
        0xC7, 0x00, 0x00, 0x00, 0x00, 0x00,                         // mov dword ptr [rax], 0
        0xC3},
       "the image wrote 4 bytes at 0x10040003C (image offset 0x3C, headers+0x3C, read-only), by "
       "'mov dword ptr [rax], 0' at 0x10040100A"},
      {"RunData",
       {0x48, 0xB8, 0x00, 0x20, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00, // mov rax, 0x100402000
        0xFF, 0xE0},                                                // jmp rax
       "the image ran code at 0x100402000 (image offset 0x2000, .data+0x0, read and write), which "
       "is not executable"},
      {"RunTheStack",
       {0x6A, 0xC3,  // push 0xFFFFFFFFFFFFFFC3: a return on the stack
        0xFF, 0xE4}, // jmp rsp
       "(the stack), which is not executable"},
      {"WriteData",
       {0x48, 0xB8, 0x00, 0x20, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00, // mov rax, 0x100402000
        0xC6, 0x00, 0x01,                                           // mov byte ptr [rax], 1
        0x31, 0xC0,                                                 // xor eax, eax
        0xC3},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageBoot boot = BootCode(c.code);
    if (c.fault == nullptr) {
      EXPECT_EQ(boot.result.status, 0u);
      EXPECT_TRUE(boot.result.stopped.empty()) << boot.result.stopped;
      EXPECT_TRUE(boot.result.modelFaults.empty());
      continue;
    }
    EXPECT_EQ(boot.result.status, sim::image::StoppedStatus);
    EXPECT_NE(boot.result.stopped.find(c.fault), std::string::npos) << boot.result.stopped;
    EXPECT_TRUE(Has(boot.result.modelFaults, c.fault)) << boot.result.stopped;
  }
}

} // namespace
