// The far end of the serial line, set to 8 data bits and no parity: what it makes of frames sent
// in each line format the driver could program.
#include "model/devices/SerialReceiver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReceiverCase {
  const char* name;
  uint8_t lineControl;
  const char* sent;
  uint64_t idleHalfBits; // before each frame
  std::string received;
  uint64_t framingErrors;
  uint64_t breaks;
};

const ReceiverCase kCases[] = {
    {"8N2, the driver's line", 0x07, "AB", 0, "AB", 0, 0},
    {"8N1", 0x03, "AB", 0, "AB", 0, 0},
    // The first stop bit stands where bit 7 should be.
    {"7N2", 0x06, "AB", 0, "\xC1\xC2", 0, 0},
    // ... and back to back, the next start bit where the stop bit should be; the receiver takes
    // that space for the next frame's start, so it loses no frame.
    {"7N1 back to back", 0x02, "AB", 0, "\xC1\xC2", 1, 0},
    {"7N1 with idle between", 0x02, "AB", 4, "\xC1\xC2", 0, 0},
    // The parity bit stands where the stop bit should be: odd parity of 'A' (two ones) is a one
    // and passes, that of 'C' (three ones) is a zero; the stop bits after it read as a byte.
    {"8O2", 0x0F, "AC", 0, "AC\xFF", 1, 0},
    {"8E2", 0x1F, "AB", 0, std::string("A\x13\xF9"), 2, 0},
    {"8, stick parity one", 0x2B, "AB", 0, "AB", 0, 0},
    {"8, stick parity zero", 0x3B, "AB", 0, "A\x09\xFE", 1, 0},
    // Break holds the line at space: one zero byte, then nothing until it returns to mark.
    {"break", 0x47, "AB", 0, std::string(1, '\0'), 0, 1},
};

TEST(SerialReceiver, ReceivesWhatTheProgrammedLineFormatCarries) {
  for (const ReceiverCase& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::SerialReceiver receiver;
    std::string received;
    for (const char* byte = c.sent; *byte != '\0'; ++byte) {
      receiver.Frame(static_cast<uint8_t>(*byte), c.lineControl, c.idleHalfBits, received);
    }
    receiver.Idle(c.lineControl, received);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(receiver.FramingErrors(), c.framingErrors);
    EXPECT_EQ(receiver.Breaks(), c.breaks);
    EXPECT_EQ(sim::ReceiverTakesAsIs(c.lineControl),
              c.received == c.sent && c.framingErrors == 0 && (c.lineControl & 0x08) == 0)
        << "only 8 data bits without parity or break reach it as they are";
  }
}

} // namespace
