// The hosted build and a built image held to each other: one boot each, by korrin-sim run
// in-process on the same flags, the image's with --image, and every output compared byte for
// byte: stdout, the debug-port bytes, the trace, the register dump, the summary JSON (without
// the image's own entry) and the summary text (without the image's line). The image's blocks go
// to the suite's coverage (tests/support/ImageBlocks.h).
#pragma once

#include "tests/support/ImageBlocks.h"
#include "tests/support/ScenarioHelpers.h"
#include "tool/cli/Cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace support {

struct AgreementCase {
  const char* name;
  std::vector<std::string> args;
};

inline void PrintTo(const AgreementCase& c, std::ostream* os) {
  *os << c.name;
}

struct BootOutputs {
  int status = 0;
  std::string out;
  std::string err;
  std::string usbOut;
  std::string trace;
  std::string dump;
  nlohmann::json summary;
};

inline BootOutputs RunWithOutputs(bool usbBuild, std::vector<std::string> args) {
  const scenario::TempFile trace("agreement-trace.txt");
  const scenario::TempFile dump("agreement-dump.txt");
  const scenario::TempFile usb("agreement-usb.bin");
  const scenario::TempFile json("agreement.json");
  const scenario::TempFile blocks("agreement.blocks");
  const auto image = std::find(args.begin(), args.end(), "--image");
  const std::string imagePath = image != args.end() && image + 1 != args.end() ? *(image + 1) : "";
  const char* name = usbBuild ? "korrin-sim-usb" : "korrin-sim";
  args.insert(args.begin(), name);
  args.insert(args.end(), {"--trace", trace.Path(), "--dump", dump.Path(), "--usb-out", usb.Path(),
                           "--summary-json", json.Path()});
  if (!imagePath.empty()) {
    args.insert(args.end(), {"--image-blocks", blocks.Path()});
  }
  sim::tool::ToolContext context;
  context.name = name;
  context.usbBuild = usbBuild;
  std::ostringstream out, err;
  BootOutputs outputs;
  outputs.status = RunKorrinSim(context, std::move(args), out, err);
  outputs.out = out.str();
  outputs.err = err.str();
  outputs.usbOut = usb.Read();
  outputs.trace = trace.Read();
  outputs.dump = dump.Read();
  outputs.summary = nlohmann::json::parse(json.Read(), nullptr, false);
  if (const auto ran = sim::image::ParseBlockCoverage(blocks.Read());
      !imagePath.empty() && ran && !ran->blocks.empty()) {
    RecordImageBlocks(imagePath, *ran);
  }
  return outputs;
}

// The summary text without the line that names the image.
inline std::string WithoutImageLine(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": image '") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

// Where two outputs part: the first line that differs, both ways, for the failure message.
inline std::string FirstDifference(const std::string& image, const std::string& hosted) {
  std::istringstream a(image), b(hosted);
  std::string lineA, lineB;
  for (size_t line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) {
      return "same lines";
    }
    if (moreA != moreB || lineA != lineB) {
      return "line " + std::to_string(line) + ": image '" + (moreA ? lineA : "(end)") +
             "', hosted '" + (moreB ? lineB : "(end)") + "'";
    }
  }
}

inline void ExpectImageAgrees(const std::string& image, bool usbBuild,
                              const std::vector<std::string>& args) {
  const BootOutputs hosted = RunWithOutputs(usbBuild, args);
  std::vector<std::string> imageArgs = args;
  imageArgs.insert(imageArgs.end(), {"--image", image});
  BootOutputs emulated = RunWithOutputs(usbBuild, imageArgs);

  ASSERT_FALSE(hosted.summary.is_discarded()) << hosted.err;
  ASSERT_FALSE(emulated.summary.is_discarded()) << emulated.err;
  ASSERT_TRUE(emulated.summary.contains("image")) << emulated.err;
  const nlohmann::json imageEntry = emulated.summary["image"];
  emulated.summary.erase("image");
  EXPECT_EQ(imageEntry.value("stopped", nlohmann::json()), nullptr) << imageEntry.dump();
  EXPECT_EQ(imageEntry.value("note", nlohmann::json()), nullptr) << imageEntry.dump();
  EXPECT_EQ(emulated.status, hosted.status) << emulated.err;
  // Whole-output comparisons; a difference is reported by size, never by printing megabytes.
  EXPECT_TRUE(emulated.out == hosted.out)
      << "stdout: " << emulated.out.size() << " bytes, hosted " << hosted.out.size();
  EXPECT_TRUE(emulated.usbOut == hosted.usbOut)
      << "usb-out: " << emulated.usbOut.size() << " bytes, hosted " << hosted.usbOut.size();
  EXPECT_TRUE(emulated.trace == hosted.trace)
      << "trace: " << emulated.trace.size() << " bytes, hosted " << hosted.trace.size();
  EXPECT_TRUE(emulated.dump == hosted.dump)
      << "dump: " << FirstDifference(emulated.dump, hosted.dump);
  EXPECT_EQ(emulated.summary, hosted.summary);
  EXPECT_EQ(WithoutImageLine(emulated.err), hosted.err);
}

} // namespace support
