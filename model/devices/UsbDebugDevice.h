// The debug device on the far end of the EHCI debug port. It answers only OUT tokens to its own
// address (127) and OUT endpoint; anything else draws no handshake, which the controller sees as
// a transaction error. What it answers comes from a script, then a counted run of one answer
// (the usb-*-first faults), then a standing answer (ACK by default). A halted endpoint answers
// STALL, a handshake like the others with no error on the bus. Only ACK and NYET take a packet, and
// then as USB's data toggle says: a packet with the toggle it expects is kept, in order, and flips
// the toggle; one that repeats the last toggle is the host retrying a packet whose handshake it
// missed, so it is acknowledged, its data dropped, and the model records it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class UsbAnswer { Ack, Nyet, Nak, Stall, Error, NeverDone };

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
  static constexpr uint8_t DebugAddress = 127;
  static constexpr uint8_t DefaultOutEndpoint = 1;
  static constexpr uint8_t PidOut = 0xE1;
  static constexpr uint8_t PidData0 = 0xC3;
  static constexpr uint8_t PidData1 = 0x4B;
  static constexpr uint8_t PidAck = 0xD2;
  static constexpr uint8_t PidNyet = 0x96;
  static constexpr uint8_t PidNak = 0x5A;
  static constexpr uint8_t PidStall = 0x1E;

  explicit UsbDebugDevice(uint8_t outEndpoint = DefaultOutEndpoint) : outEndpoint_(outEndpoint) {}

  // One transaction: Error when it is not for this device, else the script's next entry, the
  // counted answer while it lasts, or the standing answer.
  UsbAnswer Transact(const UsbPacket& packet);

  void Script(std::deque<UsbAnswer> answers) { script_ = std::move(answers); }
  // The next `count` transactions past the script get `answer`.
  void SetFirstAnswers(UsbAnswer answer, uint64_t count) {
    first_ = answer;
    firstLeft_ = count;
  }
  // The answer to every transaction past the script: the usb-nak, usb-stall, usb-error and
  // usb-never-done faults set Nak, Stall, Error and NeverDone here.
  void SetStandingAnswer(UsbAnswer answer) { standing_ = answer; }

  // The data toggle the next new packet must carry: zero for DATA0. The earlier boot phase leaves
  // it matching the handle's OutToggle.
  void SetExpectedToggle(uint8_t toggle) { expectData1_ = toggle != 0; }
  uint8_t ExpectedToggle() const { return expectData1_ ? 1 : 0; }

  const std::vector<UsbPacket>& Accepted() const { return accepted_; }
  // Acknowledged repeats of a toggle, data dropped.
  const std::vector<UsbPacket>& Discarded() const { return discarded_; }
  uint64_t Transactions() const { return transactions_; }
  // Transactions for another address, endpoint or token, or with no data PID: no handshake.
  uint64_t Unanswered() const { return unanswered_; }
  // The answer to the latest transaction; none before the first.
  std::optional<UsbAnswer> LastAnswer() const { return last_; }

private:
  bool ForMe(const UsbPacket& packet) const;
  UsbAnswer NextAnswer();

  uint8_t outEndpoint_;
  bool expectData1_ = false;
  std::deque<UsbAnswer> script_;
  UsbAnswer first_ = UsbAnswer::Ack;
  uint64_t firstLeft_ = 0;
  UsbAnswer standing_ = UsbAnswer::Ack;
  std::vector<UsbPacket> accepted_;
  std::vector<UsbPacket> discarded_;
  uint64_t transactions_ = 0;
  uint64_t unanswered_ = 0;
  std::optional<UsbAnswer> last_;
};

// "ACK", "NYET", "NAK", "STALL", "error", "never done".
const char* AnswerName(UsbAnswer answer);

// The data bytes of every accepted packet, in order: what `--usb-out` writes.
std::string AcceptedBytes(const UsbDebugDevice& device);

// One line per packet, for diagnostics: "OUT DATA1 addr 127 ep 1 len 3: 41 42 0D".
std::string FormatPacket(const UsbPacket& packet);

} // namespace sim
