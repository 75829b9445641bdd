// The image backend on small made-up images: what the emulated CPU's operations, a service call,
// a wild access and a hang become on the board. The built images' agreement with the hosted
// build is tests/image's.
#include "model/image/ImageRun.h"
#include "model/board/Boot.h"
#include "model/image/CpuSites.h"
#include "model/image/GuestLayout.h"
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

ImageBoot BootCode(const std::vector<uint8_t>& code, unsigned runLimitMs = 60000) {
  std::string error;
  const auto image = sim::image::LoadPeImage(support::BuildPeImage({code, {}, ImageBase}),
                                             ImageBase, "test.efi", error);
  if (!image) {
    ADD_FAILURE() << error;
    return {};
  }
  sim::image::ImageEntry entry(*image, {runLimitMs});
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
                  "read of 32 bits at 0x12345000 that no device decodes, "
                  "by the instruction at 0x100401000 (image offset 0x1000)"));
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

TEST_F(ImageRun, AHangEndsAtTheRunLimit) {
  const ImageBoot boot = BootCode({0xEB, 0xFE}, 50); // jmp $
  EXPECT_EQ(boot.result.status, sim::image::StoppedStatus);
  EXPECT_NE(boot.result.stopped.find("run limit"), std::string::npos) << boot.result.stopped;
}

// Lengths of the encodings a -Oz build is made of, prefixes, REX and addressing forms included.
TEST(InstructionLength, KnowsTheCommonForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    unsigned length;
  };
  const Case cases[] = {
      {{0xC3}, 1},
      {{0x48, 0x89, 0xE5}, 3},                    // mov rbp, rsp
      {{0x48, 0x8B, 0x05, 1, 2, 3, 4}, 7},        // mov rax, [rip + d32]
      {{0x8B, 0x44, 0x24, 0x08}, 4},              // mov eax, [rsp + 8]
      {{0x8B, 0x04, 0x25, 0, 0, 0, 0}, 7},        // SIB without base
      {{0x66, 0xC7, 0x40, 0x02, 0x34, 0x12}, 6},  // mov word [rax+2], imm16
      {{0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, 10}, // mov rax, imm64
      {{0xF7, 0xC1, 1, 0, 0, 0}, 6},              // test ecx, imm32
      {{0xF7, 0xD9}, 2},                          // neg ecx
      {{0x0F, 0xB6, 0x04, 0x0A}, 4},              // movzx eax, byte [rdx+rcx]
      {{0x0F, 0x84, 1, 0, 0, 0}, 6},              // je rel32
      {{0xF3, 0x90}, 2},                          // pause
      {{0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, 6},  // nop word [rax+rax]
      {{0x0F, 0x11, 0x47, 0x10}, 4},              // movups [rdi+16], xmm0
      {{0xC1, 0xE8, 0x10}, 3},                    // shr eax, 16
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::image::InstructionLength(c.bytes.data(), c.bytes.size()), c.length)
        << "first byte " << int{c.bytes[0]};
  }
  const uint8_t cut[] = {0x48, 0xB8, 1, 2};
  EXPECT_FALSE(sim::image::InstructionLength(cut, sizeof cut));
}

} // namespace
