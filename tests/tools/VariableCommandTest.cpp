// variable patches a machine's copy of the configuration variable in its own layout, changing
// byte 818 of the data and nothing else, and refuses a copy whose layout or size says byte 818
// would be another byte, with the note the boot gives such a file.
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tools::RunCommand;

const std::string Attributes("\x07\x00\x00\x00", 4);

// `size` data bytes, distinct enough that a patch of the wrong byte shows.
std::string Data(size_t size, char pnp) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>(i * 7 + 1);
  }
  if (size > 818) {
    data[818] = pnp;
  }
  return data;
}

TEST(VariableCommand, WritesTheOptionByteTheBootThenReads) {
  const scenario::TempFile raw("variable-raw.bin");
  const scenario::TempFile efivarfs("variable-efivarfs.bin");
  const scenario::TempFile patched("variable-patched.bin");
  ASSERT_EQ(RunCommand({"variable", "--pnp", "4", "-o", raw.Path()}).status, 0);
  EXPECT_EQ(raw.Read().size(), 925u);
  EXPECT_EQ(raw.Read()[818], '\x04');
  const tools::CommandRun made =
      RunCommand({"variable", "--pnp", "5", "--from", raw.Path(), "--from-layout", "raw",
                  "--layout", "efivarfs", "-o", efivarfs.Path()});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "korrin-sim variable: 925 bytes after 4 attribute bytes, PnpSetting 4 -> 5, "
                      "written to " +
                          efivarfs.Path() + "\n");
  EXPECT_EQ(efivarfs.Read().substr(0, 4), std::string("\x07\x00\x00\x00", 4));
  // Patched again in its own layout: the attributes stay.
  ASSERT_EQ(RunCommand({"variable", "--pnp", "3", "--from", efivarfs.Path(), "--layout", "efivarfs",
                        "--attributes", "0x27", "-o", patched.Path()})
                .status,
            0);
  const scenario::CliRun boot =
      scenario::RunCli({"--setup", patched.Path(), "--setup-layout", "efivarfs"});
  EXPECT_NE(boot.err.find("(attributes 0x00000027); PnpSetting 3"), std::string::npos) << boot.err;

  const scenario::TempFile small("variable-small.bin", std::string(100, '\0'));
  const tools::CommandRun refused =
      RunCommand({"variable", "--pnp", "4", "--from", small.Path(), "-o", patched.Path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("holds 100 bytes"), std::string::npos) << refused.err;
}

TEST(VariableCommand, ACopyIsPatchedInItsLayoutAndADoubtfulOneRefused) {
  const scenario::TempFile efivarfs("m3.efi", Attributes + Data(925, 3));
  const scenario::TempFile raw("m3.bin", Data(925, 3));
  const scenario::TempFile small("small.bin", Data(900, 3));
  const scenario::TempFile large("large.bin", Data(2000, 3));
  const scenario::TempFile out("m5.out");
  struct Case {
    std::vector<std::string> args; // after variable --pnp 5 -o OUT
    int status;
    std::string message; // a refusal's, or the note of a patch
    std::string written; // the file written, when patched
  };
  std::string efivarfsPatched = Attributes + Data(925, 3);
  efivarfsPatched[4 + 818] = 5;
  std::string rawPatched = Data(925, 3);
  rawPatched[818] = 5;
  const Case cases[] = {
      // The efivarfs copy read raw: 929 bytes, its byte 818 the data's byte 814.
      {{"--from", efivarfs.Path()},
       2,
       "--from: '" + efivarfs.Path() +
           "' is 4 bytes over 925: a copy from efivarfs? --from-layout efivarfs reads that layout",
       ""},
      // A raw copy read as efivarfs: its first bytes taken for the attributes.
      {{"--from", raw.Path(), "--from-layout", "efivarfs"},
       2,
       "read as efivarfs has attributes 0x160F0801, which no variable has, and 921 bytes, 4 "
       "short of 925: a raw copy? --from-layout raw reads that layout",
       ""},
      {{"--from", small.Path()},
       2,
       "holds 900 bytes of data, and the driver reads a variable of 925",
       ""},
      {{"--from", large.Path()}, 2, "holds 2000 bytes of data", ""},
      {{"--from", efivarfs.Path(), "--layout", "efivarfs"},
       0,
       "925 bytes after 4 attribute bytes, PnpSetting 3 -> 5, written to " + out.Path(),
       efivarfsPatched},
      {{"--from", raw.Path()},
       0,
       "925 bytes, PnpSetting 3 -> 5, written to " + out.Path(),
       rawPatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    std::filesystem::remove(out.Path());
    std::vector<std::string> args = {"variable", "--pnp", "5", "-o", out.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tools::CommandRun run = RunCommand(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.message), std::string::npos)
        << run.out << run.err;
    EXPECT_TRUE(out.Read() == c.written) << "the file written";
  }
  // In place, as asked: the copy replaced whole.
  const tools::CommandRun inPlace =
      RunCommand({"variable", "--pnp", "5", "--from", raw.Path(), "--in-place"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_TRUE(raw.Read() == rawPatched);
  EXPECT_NE(inPlace.out.find("written to " + raw.Path()), std::string::npos) << inPlace.out;
}

} // namespace
