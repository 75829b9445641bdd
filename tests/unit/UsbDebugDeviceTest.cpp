// The debug device: which transactions it answers, and USB's data toggle on the ones it takes.
#include "model/devices/UsbDebugDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using sim::UsbAnswer;
using sim::UsbDebugDevice;
using sim::UsbPacket;

UsbPacket Out(uint8_t dataPid, std::string data = "x", uint8_t address = 127, uint8_t endpoint = 1,
              uint8_t token = UsbDebugDevice::PidOut) {
  return {address, endpoint, token, dataPid, std::vector<uint8_t>(data.begin(), data.end())};
}

constexpr uint8_t D0 = UsbDebugDevice::PidData0;
constexpr uint8_t D1 = UsbDebugDevice::PidData1;

// Only OUT to address 127 on its OUT endpoint with a data PID draws a handshake; the rest is a
// transaction error to the controller and uses none of the script.
TEST(UsbDebugDevice, AnswersOnlyItsAddressAndOutEndpoint) {
  const UsbPacket kNotForIt[] = {
      Out(D0, "x", 0),
      Out(D0, "x", 126),
      Out(D0, "x", 127, 0),
      Out(D0, "x", 127, 2),
      Out(D0, "x", 127, 1, 0x69), // an IN token
      Out(0xD2),                  // no data PID
  };
  UsbDebugDevice device;
  device.Script({UsbAnswer::Nak});
  for (const UsbPacket& packet : kNotForIt) {
    SCOPED_TRACE(sim::FormatPacket(packet));
    EXPECT_EQ(device.Transact(packet), UsbAnswer::Error);
  }
  EXPECT_EQ(device.Unanswered(), std::size(kNotForIt));
  EXPECT_EQ(device.Transact(Out(D0)), UsbAnswer::Nak);
  EXPECT_EQ(device.Transact(Out(D0)), UsbAnswer::Ack);
  EXPECT_EQ(device.Accepted().size(), 1u);
}

// A repeated toggle is the host sending again a packet whose handshake it lost: acknowledged,
// its data dropped and recorded. NAK, STALL and error take nothing and leave the toggle.
TEST(UsbDebugDevice, RepeatedToggleIsAcknowledgedAndDiscarded) {
  UsbDebugDevice device;
  device.Script({UsbAnswer::Ack, UsbAnswer::Ack, UsbAnswer::Nak, UsbAnswer::Stall, UsbAnswer::Error,
                 UsbAnswer::Nyet, UsbAnswer::Ack});
  EXPECT_EQ(device.Transact(Out(D0, "a")), UsbAnswer::Ack);
  EXPECT_EQ(device.Transact(Out(D0, "a")), UsbAnswer::Ack); // repeat
  EXPECT_EQ(device.Transact(Out(D1, "b")), UsbAnswer::Nak);
  EXPECT_EQ(device.Transact(Out(D1, "b")), UsbAnswer::Stall);
  EXPECT_EQ(device.Transact(Out(D1, "b")), UsbAnswer::Error);
  EXPECT_EQ(device.Transact(Out(D1, "b")), UsbAnswer::Nyet);
  EXPECT_EQ(device.Transact(Out(D1, "b")), UsbAnswer::Ack); // repeat

  EXPECT_EQ(sim::AcceptedBytes(device), "ab");
  ASSERT_EQ(device.Discarded().size(), 2u);
  EXPECT_EQ(device.Discarded()[0], Out(D0, "a"));
  EXPECT_EQ(device.Discarded()[1], Out(D1, "b"));
  EXPECT_EQ(device.ExpectedToggle(), 0);
}

// The script first, then the counted answers, then the standing one.
TEST(UsbDebugDevice, ScriptThenFirstAnswersThenStanding) {
  UsbDebugDevice device;
  device.Script({UsbAnswer::Nyet});
  device.SetFirstAnswers(UsbAnswer::Error, 2);
  device.SetStandingAnswer(UsbAnswer::Nak);
  const UsbAnswer kExpected[] = {UsbAnswer::Nyet, UsbAnswer::Error, UsbAnswer::Error,
                                 UsbAnswer::Nak, UsbAnswer::Nak};
  uint8_t toggle = D0;
  for (UsbAnswer expected : kExpected) {
    EXPECT_EQ(device.Transact(Out(toggle)), expected);
    toggle = D1;
  }
  EXPECT_EQ(device.Transactions(), 5u);
  EXPECT_EQ(device.LastAnswer(), UsbAnswer::Nak);
}

} // namespace
