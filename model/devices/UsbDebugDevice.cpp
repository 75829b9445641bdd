/*
 * Simulates a USB debug device: Transact checks a packet's address, endpoint and PIDs, picks an
 * answer, and on ACK or NYET sorts the packet by data toggle into accepted or discarded. The free
 * functions turn answers and packets into text.
 */
#include "model/devices/UsbDebugDevice.h"

#include <cstdio>

namespace sim {

bool UsbDebugDevice::ForMe(const UsbPacket& packet) const {
  return packet.address == DebugAddress && packet.endpoint == outEndpoint_ &&
         packet.tokenPid == PidOut && (packet.dataPid == PidData0 || packet.dataPid == PidData1);
}

UsbAnswer UsbDebugDevice::NextAnswer() {
  // Scripted answers go first, each used once, then first_ while firstLeft_ lasts, then standing_.
  // With no script and firstLeft_ at 2, the third call gets standing_.
  if (!script_.empty()) {
    const UsbAnswer answer = script_.front();
    script_.pop_front();
    return answer;
  }
  if (firstLeft_ != 0) {
    --firstLeft_;
    return first_;
  }
  return standing_;
}

UsbAnswer UsbDebugDevice::Transact(const UsbPacket& packet) {
  ++transactions_;
  // Checked before NextAnswer, so a packet for another target uses up no answer and leaves the
  // toggle alone.
  if (!ForMe(packet)) {
    ++unanswered_;
    last_ = UsbAnswer::Error;
    return UsbAnswer::Error;
  }
  const UsbAnswer answer = NextAnswer();
  if (answer == UsbAnswer::Ack || answer == UsbAnswer::Nyet) {
    const bool data1 = packet.dataPid == PidData1;
    // The toggle flips only on a match, so a resent packet is still acknowledged but not accepted
    // twice: of two DATA0 in a row, with DATA0 expected, the second is discarded.
    if (data1 == expectData1_) {
      accepted_.push_back(packet);
      expectData1_ = !expectData1_;
    } else {
      discarded_.push_back(packet);
    }
  }
  last_ = answer;
  return answer;
}

const char* AnswerName(UsbAnswer answer) {
  switch (answer) {
  case UsbAnswer::Ack:
    return "ACK";
  case UsbAnswer::Nyet:
    return "NYET";
  case UsbAnswer::Nak:
    return "NAK";
  case UsbAnswer::Stall:
    return "STALL";
  case UsbAnswer::Error:
    return "error";
  case UsbAnswer::NeverDone:
    return "never done";
  }
  return "?";
}

std::string AcceptedBytes(const UsbDebugDevice& device) {
  std::string bytes;
  for (const UsbPacket& packet : device.Accepted()) {
    bytes.append(packet.bytes.begin(), packet.bytes.end());
  }
  return bytes;
}

namespace {

std::string PidName(uint8_t pid) {
  switch (pid) {
  case UsbDebugDevice::PidOut:
    return "OUT";
  case UsbDebugDevice::PidData0:
    return "DATA0";
  case UsbDebugDevice::PidData1:
    return "DATA1";
  default: {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", pid);
    return text;
  }
  }
}

} // namespace

std::string FormatPacket(const UsbPacket& packet) {
  char head[64];
  std::snprintf(head, sizeof head, " addr %u ep %u len %zu:", packet.address, packet.endpoint,
                packet.bytes.size());
  std::string line = PidName(packet.tokenPid) + " " + PidName(packet.dataPid) + head;
  for (uint8_t byte : packet.bytes) {
    // A space, two hex digits and the terminator fill this exactly.
    char text[4];
    std::snprintf(text, sizeof text, " %02X", byte);
    line += text;
  }
  return line;
}

} // namespace sim
