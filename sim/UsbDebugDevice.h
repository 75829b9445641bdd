// The debug device on the far end of the EHCI debug port: answers each transaction from a script
// (ACK by default) and keeps the packets it took, in order. Only ACK and NYET take a packet.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class UsbAnswer { Ack, Nyet, Nak, Error, NeverDone };

struct UsbPacket {
  uint8_t address = 0;
  uint8_t endpoint = 0;
  uint8_t tokenPid = 0;
  uint8_t dataPid = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const UsbPacket&) const = default;
};

class UsbDebugDevice {
public:
  static constexpr uint8_t PidOut = 0xE1;
  static constexpr uint8_t PidData0 = 0xC3;
  static constexpr uint8_t PidData1 = 0x4B;
  static constexpr uint8_t PidAck = 0xD2;
  static constexpr uint8_t PidNyet = 0x96;
  static constexpr uint8_t PidNak = 0x5A;

  // One transaction: the answer is the script's next entry, or the standing answer once the
  // script is used up.
  UsbAnswer Transact(const UsbPacket& packet);

  void Script(std::deque<UsbAnswer> answers) { script_ = std::move(answers); }
  // The answer to every transaction past the script: the usb-nak, usb-error and usb-never-done
  // faults set Nak, Error and NeverDone here.
  void SetStandingAnswer(UsbAnswer answer) { standing_ = answer; }

  const std::vector<UsbPacket>& Accepted() const { return accepted_; }
  uint64_t Transactions() const { return transactions_; }
  // The answer to the latest transaction; none before the first.
  std::optional<UsbAnswer> LastAnswer() const { return last_; }

private:
  std::deque<UsbAnswer> script_;
  UsbAnswer standing_ = UsbAnswer::Ack;
  std::vector<UsbPacket> accepted_;
  uint64_t transactions_ = 0;
  std::optional<UsbAnswer> last_;
};

// "ACK", "NYET", "NAK", "error", "never done".
const char* AnswerName(UsbAnswer answer);

// The data bytes of every accepted packet, in order: what `--usb-out` writes.
std::string AcceptedBytes(const UsbDebugDevice& device);

// One line per packet, for diagnostics: "OUT DATA1 addr 127 ep 1 len 3: 41 42 0D".
std::string FormatPacket(const UsbPacket& packet);

} // namespace sim
