#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Include/Hardware.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineCase {
  const char* name;
  uint8_t lineControl;
  uint16_t divisor;
  double bitsPerFrame;
  double baud;
  std::string received; // by the far end, set to 8 data bits and no parity
};

// Programs the line the way a driver does, then sends "AB" through the holding register. The
// far end receives what the frames carry: 7E1 is ten bits as 8N1 is, and the even parity bit of
// 'A' and 'B' (two ones each) reads as a clear bit 7; a 5-bit word takes its stop bits and the
// next frame's first bits for bits 5 to 7.
TEST(SimUart16550, DivisorLatchAndLineFormatShapeTheLine) {
  const LineCase cases[] = {
      {"8N2 at 115200", 0x07, 1, 11, 115200, "AB"},
      {"8N1 at 9600", 0x03, 12, 10, 9600, "AB"},
      {"7E1 at 300", 0x1A, 384, 10, 300, "AB"},
      {"5N1.5", 0x04, 2, 7.5, 57600, "!\xFC"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    sim::Uart16550 uart{0x3F8};
    machine.Attach(uart);
    HwIoWrite8(0x3FB, static_cast<uint8_t>(c.lineControl | 0x80));
    HwIoWrite8(0x3F9, static_cast<uint8_t>(c.divisor >> 8));
    HwIoWrite8(0x3F8, static_cast<uint8_t>(c.divisor));
    EXPECT_EQ(HwIoRead8(0x3F8), static_cast<uint8_t>(c.divisor)); // latch, not the buffer
    HwIoWrite8(0x3FB, c.lineControl);
    HwIoWrite8(0x3F8, 'A');
    HwIoWrite8(0x3F8, 'B');
    EXPECT_EQ(uart.Transmitted(), c.received);
    EXPECT_EQ(uart.Divisor(), c.divisor);
    EXPECT_EQ(uart.LineControl(), c.lineControl);
    EXPECT_DOUBLE_EQ(uart.BitsPerFrame(), c.bitsPerFrame);
    EXPECT_DOUBLE_EQ(uart.BaudRate(), c.baud);
    EXPECT_DOUBLE_EQ(uart.TransmitSeconds(), 2 * c.bitsPerFrame / c.baud);
    EXPECT_EQ(uart.FrameNs(), static_cast<uint64_t>(c.bitsPerFrame / c.baud * 1e9 + 0.5));
  }
}

TEST(SimUart16550, LineStatusReportsIdleUnlessStuck) {
  sim::Machine machine;
  sim::Uart16550 uart{0x3F8};
  machine.Attach(uart);
  EXPECT_EQ(HwIoRead8(0x3FD), 0x60);
  uart.SetStuck(true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HwIoRead8(0x3FD) & 0x20, 0);
  }
  uart.SetStuck(false);
  EXPECT_EQ(HwIoRead8(0x3FD), 0x60);
  EXPECT_EQ(uart.LineStatusPolls(), 5u);
  // Only byte accesses within the eight registers reach the UART.
  EXPECT_EQ(HwIoRead16(0x3FC), 0xFFFF);
  EXPECT_EQ(HwIoRead8(0x400), 0xFF);
}

// The same port is two registers, by DLAB and direction; the name is the one the access met.
TEST(SimUart16550, NamesTheRegisterEachAccessTouched) {
  sim::Machine machine;
  sim::Uart16550 uart{0x3F8};
  uart.SetIdeal(true); // the names, not the line's pace
  machine.Attach(uart);
  machine.SetTracing(true);
  HwIoWrite8(0x3FB, 0x87);
  HwIoWrite8(0x3F8, 0x01);
  HwIoWrite8(0x3F9, 0x00);
  HwIoWrite8(0x3FB, 0x07);
  HwIoWrite8(0x3F8, 'A');
  HwIoRead8(0x3F8);
  HwIoRead8(0x3FA);
  HwIoRead8(0x3FD);
  HwIoRead8(0x3F0); // not the UART's: the address stays
  const std::vector<std::string> expected = {
      "io w8 UART.LCR 0x87", "io w8 UART.DLL 0x01", "io w8 UART.DLM 0x00",
      "io w8 UART.LCR 0x07", "io w8 UART.THR 0x41", "io r8 UART.RBR 0x00",
      "io r8 UART.IIR 0x01", "io r8 UART.LSR 0x60", "io r8 0x03F0 0xFF",
  };
  EXPECT_EQ(sim::FormatNamedTrace(machine.Trace()), expected);
  // Trace files keep the plain address.
  EXPECT_EQ(sim::FormatAccess(machine.Trace()[0]), "io w8 0x03FB 0x87");
}

// Reads the line status at exactly `ns` of model time (the read's own cost included).
uint8_t LineStatusAt(sim::Machine& machine, uint64_t ns) {
  machine.Advance(ns - machine.NowNs() - sim::PortAccessNs);
  return HwIoRead8(0x3FD);
}

// 8N2 at 115200: a byte is 11 bit times, 95486 ns. The first byte goes straight to the shift
// register (THRE, not TEMT), the second waits in the holding register (neither), a third written
// over the full holding register replaces the second, which is lost; the third moves on when the
// first has left, at the end of the first frame, and the line is empty after two frames.
TEST(SimUart16550, TransmitterEmptiesAtTheProgrammedRate) {
  sim::Machine machine;
  sim::Uart16550 uart{0x3F8};
  machine.Attach(uart);
  HwIoWrite8(0x3FB, 0x87);
  HwIoWrite8(0x3F9, 0x00);
  HwIoWrite8(0x3F8, 0x01);
  HwIoWrite8(0x3FB, 0x07);
  const uint64_t frame = uart.FrameNs();
  ASSERT_EQ(frame, 95486u);

  HwIoWrite8(0x3F8, 'A');
  const uint64_t start = machine.NowNs();
  EXPECT_EQ(HwIoRead8(0x3FD), 0x20);
  HwIoWrite8(0x3F8, 'B');
  EXPECT_EQ(HwIoRead8(0x3FD), 0x00);
  HwIoWrite8(0x3F8, 'C');
  EXPECT_EQ(uart.LostBytes(), 1u);

  EXPECT_EQ(LineStatusAt(machine, start + frame - 1), 0x00);
  EXPECT_EQ(LineStatusAt(machine, start + frame), 0x20);
  EXPECT_EQ(LineStatusAt(machine, start + 2 * frame - 1), 0x20);
  EXPECT_EQ(LineStatusAt(machine, start + 2 * frame), 0x60);
  EXPECT_EQ(uart.Transmitted(), "AC");

  // The ideal line is empty at once; a stuck one never empties and loses what it is given.
  uart.SetIdeal(true);
  HwIoWrite8(0x3F8, 'D');
  HwIoWrite8(0x3F8, 'E');
  EXPECT_EQ(HwIoRead8(0x3FD), 0x60);
  uart.SetStuck(true);
  HwIoWrite8(0x3F8, 'F');
  EXPECT_EQ(uart.Transmitted(), "ACDE");
  EXPECT_EQ(uart.LostBytes(), 2u);
}

// The per-byte paths trust three flags (Uart16550::Refresh states their invariants). Every change
// of the state they summarise must reach them: DLAB in front of the holding register, a line
// format the far end does not take as it is, a stuck transmitter and its repair. The same steps
// go once through the ports the machine remembers and once through the device walk (tracing
// on), which must answer alike.
TEST(SimUart16550, CachedFlagsFollowEveryChangeOfTheirState) {
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "through the walk" : "through the remembered ports");
    sim::Machine machine;
    sim::Uart16550 uart{0x3F8};
    uart.SetIdeal(true);
    machine.Attach(uart);
    machine.SetTracing(walk);
    std::vector<int> status;
    status.push_back(HwIoRead8(0x3FD));
    HwIoWrite8(0x3F8, 'A');
    HwIoWrite8(0x3FB, 0x87); // DLAB: +0 is the divisor latch, not a byte to send
    HwIoWrite8(0x3F8, 0x05);
    HwIoWrite8(0x3FB, 0x06); // 7 data bits: the far end reads a stop bit as bit 7
    HwIoWrite8(0x3F8, 'A');
    HwIoWrite8(0x3FB, 0x07);
    HwIoWrite8(0x3F8, 'B');
    uart.SetStuck(true);
    status.push_back(HwIoRead8(0x3FD));
    HwIoWrite8(0x3F8, 'C');
    uart.SetStuck(false);
    status.push_back(HwIoRead8(0x3FD));
    HwIoWrite8(0x3F8, 'D');
    EXPECT_EQ(uart.Transmitted(), "A\xC1"
                                  "BD");
    EXPECT_EQ(uart.Divisor(), 0x0005);
    EXPECT_EQ(uart.LostBytes(), 1u);
    EXPECT_EQ(uart.Frames(), 4u);
    EXPECT_EQ(status, (std::vector<int>{0x60, 0x00, 0x60}));
  }
}

// A divisor of zero stops the baud generator: the first byte never leaves.
TEST(SimUart16550, DivisorZeroNeverSends) {
  sim::Machine machine;
  sim::Uart16550 uart{0x3F8};
  machine.Attach(uart);
  HwIoWrite8(0x3FB, 0x87);
  HwIoWrite8(0x3F9, 0x00);
  HwIoWrite8(0x3F8, 0x00);
  HwIoWrite8(0x3FB, 0x07);
  HwIoWrite8(0x3F8, 'A');
  HwIoWrite8(0x3F8, 'B');
  machine.Advance(1000000000);
  EXPECT_EQ(HwIoRead8(0x3FD), 0x00);
}

} // namespace
