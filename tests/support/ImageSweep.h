// Every (option byte, revision ID) pair booted on a built image under emulation and on the hosted
// build of the same kind linked into the test, in-process on ideal devices, each pair's two boots
// held to each other: how each ended, the register state it left (every sideband register, the
// ones touched, the ACPI base, the UART's line control and divisor), every mailbox command with
// its write and read-back, the variable reads, the text on each console, the model faults, the
// accesses and the model time. Sharded: shard N takes every pair whose index is N modulo the
// shard count. The image's blocks go to the suite's coverage (tests/support/ImageBlocks.h).
#pragma once

#include "model/board/Boot.h"
#include "model/image/ImageRun.h"
#include "tests/support/ImageBlocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace support {

inline bool SameCommands(const sim::MailboxLog& a, const sim::MailboxLog& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.control == y.control && x.addressExtension == y.addressExtension &&
           x.carried == y.carried && x.loaded == y.loaded && x.answered == y.answered;
  });
}

inline bool SameReads(const std::vector<sim::VariableCall>& a,
                      const std::vector<sim::VariableCall>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.name == y.name && x.sizeGiven == y.sizeGiven && x.sizeReturned == y.sizeReturned &&
           x.status == y.status && x.data == y.data && x.attributesGiven == y.attributesGiven &&
           x.bufferGiven == y.bufferGiven;
  });
}

// What differs between the image's boot and the hosted one, or empty.
inline std::string SweepMismatch(const sim::BootResult& image, const sim::BootResult& hosted) {
  const struct {
    const char* what;
    bool same;
  } checks[] = {
      {"how it ended", image.stopped.empty() && image.trapped == hosted.trapped &&
                           (image.trapped || image.status == hosted.status)},
      {"the sideband registers", image.registers == hosted.registers},
      {"the registers touched", image.touched == hosted.touched},
      {"the mailbox commands", SameCommands(image.mailboxCommands, hosted.mailboxCommands)},
      {"the variable reads", SameReads(image.variableCalls, hosted.variableCalls)},
      {"the ACPI base", image.acpiBase == hosted.acpiBase},
      {"the UART's line settings",
       image.lineControl == hosted.lineControl && image.divisor == hosted.divisor},
      {"the serial text", image.uart == hosted.uart},
      {"the debug port's bytes", image.usb == hosted.usb},
      {"the model faults", image.modelFaults == hosted.modelFaults},
      {"the accesses", image.accesses == hosted.accesses},
      {"the model time", image.timeNs == hosted.timeNs},
  };
  for (const auto& check : checks) {
    if (!check.same) {
      return check.what + (image.stopped.empty() ? std::string() : " (" + image.stopped + ")");
    }
  }
  return "";
}

// One board on the image at `path` and on the hosted build, held to each other as a pair is.
inline void ExpectImageBootsAsHosted(const std::string& path, const sim::BoardConfig& board) {
  const sim::tool::ImageOption& image = ShippedImage(path);
  sim::image::BlockCoverage blocks;
  sim::image::ImageEntry entry(image.loaded, {sim::image::DefaultRunLimit, &blocks});
  EXPECT_EQ(SweepMismatch(sim::Boot(board, nullptr, &entry), sim::Boot(board)), "");
  RecordImageBlocks(path, blocks);
}

// Firmware no board of the tool's flags has: a configuration table without the HOB list, or with
// its entry pointing nowhere. The image asserts where the hosted build does, and goes on the same.
inline void ExpectImageMeetsAMissingHobListAsHosted(const std::string& path) {
  for (const sim::HobEntry hob : {sim::HobEntry::Missing, sim::HobEntry::NullTable}) {
    SCOPED_TRACE(hob == sim::HobEntry::Missing ? "no HOB list" : "a null HOB list");
    sim::BoardConfig board;
    board.idealDevices = true;
    board.firmware.hobEntry = hob;
    ExpectImageBootsAsHosted(path, board);
  }
}

// One shard of the 65,536 pairs on the image at `path`; the first few mismatches are reported.
inline void SweepImagePairs(const std::string& path, unsigned shard, unsigned shards) {
  constexpr unsigned Pairs = 256 * 256;
  constexpr int Reported = 8;
  const sim::tool::ImageOption& image = ShippedImage(path);
  ASSERT_FALSE(image.loaded.bytes.empty());
  sim::image::BlockCoverage blocks;
  int failures = 0;
  for (unsigned pair = shard; pair < Pairs && failures < Reported; pair += shards) {
    sim::BoardConfig board;
    board.idealDevices = true;
    board.setup.pnp = static_cast<uint8_t>(pair >> 8);
    board.revision = static_cast<uint8_t>(pair & 0xFF);
    sim::image::ImageEntry entry(image.loaded, {sim::image::DefaultRunLimit, &blocks});
    const std::string mismatch = SweepMismatch(sim::Boot(board, nullptr, &entry), sim::Boot(board));
    if (!mismatch.empty()) {
      ++failures;
      ADD_FAILURE() << "PnpSetting " << (pair >> 8) << ", revision " << (pair & 0xFF)
                    << ": the image and the hosted build differ in " << mismatch;
    }
  }
  RecordImageBlocks(path, blocks);
}

} // namespace support
