#include "tool/check/LogLine.h"

namespace sim::check {

namespace {

using sim::tables::TableId;

constexpr std::string_view RecordHead = "Output PwrPerf Register: ";
// A record line's start, in overlapping pieces: one garbled byte there spoils at most two of
// them, so the line is still known as a broken record line.
struct Anchor {
  std::string_view text;
  size_t offset; // where it stands in a record line
};
constexpr Anchor RecordAnchors[] = {
    {"Output PwrPerf", 0}, {"PwrPerf Register", 7}, {"Register: PortID:", 15}};
// A line cut short after this much of the head still counts as a record line.
constexpr size_t CutHeadMinimum = 10;

struct Message {
  std::string_view text;
  LineKind kind;
};

// Tested in order: the end message also ends in the disabled message's second line. The
// tables' banners end in none of these.
constexpr Message Messages[] = {
    {"Config PnpSetting Start !!!", LineKind::Start},
    {"Korrin Power & Performance", LineKind::Heading},
    {"Config PnpSetting End !!!", LineKind::End},
    {"Pnp setting is disabled. SkipConfi", LineKind::Disabled},
    {"PnpSetting End !!!", LineKind::DisabledEnd},
};

constexpr std::string_view AssertionHead = "ASSERT [Korrin] ";
constexpr std::string_view FailedStatusHead = "ASSERT_EFI_ERROR (Status = ";

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

class Scanner {
public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool Literal(std::string_view literal) {
    if (!text_.starts_with(literal)) {
      return false;
    }
    text_.remove_prefix(literal.size());
    return true;
  }

  // A number as the driver prints it: right-aligned in `width` columns with spaces (none when
  // it is wider), upper-case digits, no leading zero. Anything else is not the driver's line.
  bool Number(uint32_t& value, unsigned base, size_t width, size_t maxDigits) {
    size_t spaces = 0;
    while (spaces < text_.size() && text_[spaces] == ' ') {
      ++spaces;
    }
    size_t digits = 0;
    uint64_t number = 0;
    for (; spaces + digits < text_.size() && digits <= maxDigits; ++digits) {
      const int digit = DigitValue(text_[spaces + digits]);
      if (digit < 0 || digit >= static_cast<int>(base)) {
        break;
      }
      number = number * base + static_cast<unsigned>(digit);
    }
    if (digits == 0 || digits > maxDigits || (digits > 1 && text_[spaces] == '0') ||
        spaces != (digits < width ? width - digits : 0)) {
      return false;
    }
    text_.remove_prefix(spaces + digits);
    value = static_cast<uint32_t>(number);
    return true;
  }

  bool AtEnd() const { return text_.empty(); }

private:
  static int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  }

  std::string_view text_;
};

constexpr size_t HexDigits = 8;
constexpr size_t DecimalDigits = 3;
constexpr uint32_t ByteMax = 0xFF;
// The driver's "0x%x, Offset:0x%x, Field[%2d:%2d], Value:%8x. Result:%8x", its digits upper-case.
constexpr size_t BitWidth = 2;
constexpr size_t ValueWidth = 8;

// The numbers of a record line, when the text is exactly what the driver prints for them:
// lower-case digits, leading zeros or a lost space all mean the line is not the driver's.
bool ParseRecord(std::string_view text, RecordLine& record) {
  Scanner scan(text);
  uint32_t port = 0;
  uint32_t offset = 0;
  uint32_t high = 0;
  uint32_t low = 0;
  uint32_t value = 0;
  uint32_t result = 0;
  if (!(scan.Literal(RecordHead) && scan.Literal("PortID: 0x") &&
        scan.Number(port, 16, 0, HexDigits) && scan.Literal(", Offset:0x") &&
        scan.Number(offset, 16, 0, HexDigits) && scan.Literal(", Field[") &&
        scan.Number(high, 10, BitWidth, DecimalDigits) && scan.Literal(":") &&
        scan.Number(low, 10, BitWidth, DecimalDigits) && scan.Literal("], Value:") &&
        scan.Number(value, 16, ValueWidth, HexDigits) && scan.Literal(". Result:") &&
        scan.Number(result, 16, ValueWidth, HexDigits) && scan.AtEnd())) {
    return false;
  }
  if (port > ByteMax || high > ByteMax || low > ByteMax) {
    return false;
  }
  record.entry = {static_cast<uint8_t>(port), offset, static_cast<uint8_t>(high),
                  static_cast<uint8_t>(low), value};
  record.result = result;
  return true;
}

// True when the line stops inside the record head: "... Output PwrPerf Regi".
bool EndsInRecordHead(std::string_view line) {
  for (size_t length = RecordHead.size() - 1; length >= CutHeadMinimum; --length) {
    if (line.ends_with(RecordHead.substr(0, length))) {
      return true;
    }
  }
  return false;
}

LogLine ClassifyRecord(std::string_view line) {
  LogLine result;
  const size_t head = line.find(RecordHead);
  if (head != std::string_view::npos) {
    result.text = line.substr(head);
    result.kind = ParseRecord(result.text, result.record) ? LineKind::Record : LineKind::Malformed;
    return result;
  }
  for (const Anchor& anchor : RecordAnchors) {
    const size_t at = line.find(anchor.text);
    if (at != std::string_view::npos) {
      result.kind = LineKind::Malformed;
      result.text = line.substr(at >= anchor.offset ? at - anchor.offset : 0);
      return result;
    }
  }
  if (EndsInRecordHead(line)) {
    result.kind = LineKind::Malformed;
    result.text = line.substr(line.rfind("Output"));
  }
  return result;
}

} // namespace

LogLine ClassifyLine(std::string_view line) {
  line = TrimTrailingBlanks(line);
  if (line.size() < CutHeadMinimum) {
    return {};
  }
  for (const Message& message : Messages) {
    if (line.ends_with(message.text)) {
      return {message.kind, {}, {}, line.substr(line.size() - message.text.size())};
    }
  }
  for (const TableId id : tables::AllTables) {
    const std::string_view banner = tables::GetTable(id).banner;
    if (line.ends_with(banner)) {
      return {LineKind::Banner, id, {}, line.substr(line.size() - banner.size())};
    }
  }
  if (const size_t at = line.find(AssertionHead); at != std::string_view::npos) {
    return {LineKind::Assertion, {}, {}, line.substr(at)};
  }
  if (const size_t at = line.find(FailedStatusHead); at != std::string_view::npos) {
    return {LineKind::FailedStatus, {}, {}, line.substr(at)};
  }
  return ClassifyRecord(line);
}

} // namespace sim::check
