#include "tool/boot/Summary.h"

#include "src/Driver/SetupVariable.h"

#include <cstdio>

namespace sim::tool {

namespace {

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string ReadsText(const std::vector<VariableReadFact>& reads) {
  std::string text;
  for (const VariableReadFact& read : reads) {
    text += (text.empty() ? "" : ", then ") + read.name + " " + StatusName(read.status);
    if (read.status == EfiBufferTooSmall) {
      text += " (" + std::to_string(read.sizeReturned) + " bytes)";
    } else if (!EfiIsError(read.status) && read.sizeReturned != SetupVariableSize) {
      text += " but short (" + std::to_string(read.sizeReturned) + " bytes)";
    }
  }
  return text;
}

std::string VariableLine(const BootFacts& facts) {
  if (!facts.variable) {
    return "no configuration variable read (" + ReadsText(facts.reads) + ")" +
           (facts.pnpSetting ? "; PnpSetting " + std::to_string(*facts.pnpSetting) +
                                   " in the driver's cleared buffer"
                             : "");
  }
  const auto chosen = facts.reads.begin() + static_cast<ptrdiff_t>(facts.variableCall);
  std::string text = "variable " + *facts.variable;
  if (chosen != facts.reads.begin()) {
    text += " (after " + ReadsText({facts.reads.begin(), chosen}) + ")";
  }
  text += ", " + std::to_string(facts.variableSize) + " bytes, read " + facts.variableRead;
  if (facts.file) {
    text += ", " + facts.layout + " file '" + *facts.file + "'";
    if (facts.attributes) {
      text += " (attributes " + Hex(*facts.attributes, 8) + ")";
    }
  } else {
    text += ", built by the tool";
  }
  if (chosen + 1 != facts.reads.end()) {
    text += ", then " + ReadsText({chosen + 1, facts.reads.end()});
  }
  if (facts.pnpSetting) {
    text += "; PnpSetting " + std::to_string(*facts.pnpSetting);
  }
  return text;
}

std::string MismatchText(const FieldMismatch& m) {
  return "record " + std::to_string(m.record) + " port " + Hex(m.port, 2) + " offset " +
         Hex(m.offset, 8) + " field " + std::to_string(m.highBit) + ":" + std::to_string(m.lowBit) +
         " wrote " + Hex(m.value, 1) + " read " + Hex(m.result, 1);
}

std::string MismatchLine(const BootFacts& facts) {
  if (!facts.mismatches) {
    return "read-back of the fields unknown: the mailbox commands walk neither table";
  }
  const std::vector<FieldMismatch>& list = *facts.mismatches;
  if (facts.recordsProgrammed == 0) {
    return "no field programmed";
  }
  if (list.empty()) {
    return "every field read back as written";
  }
  std::string text = std::to_string(list.size()) + " of " +
                     std::to_string(facts.recordsProgrammed) +
                     " fields read back different from the value written: ";
  for (size_t i = 0; i < list.size() && i < MismatchesShown; ++i) {
    text += (i == 0 ? "" : "; ") + MismatchText(list[i]);
  }
  if (list.size() > MismatchesShown) {
    text += "; ...";
  }
  return text;
}

} // namespace

std::string SummaryText(const BootFacts& facts, std::string_view toolName) {
  const std::string me = std::string(toolName) + ": ";
  std::string summary = me + VariableLine(facts) + "\n";
  for (const std::string& hint : facts.hints) {
    summary += me + "note: " + hint + "\n";
  }
  for (const std::string& fault : facts.idleFaults) {
    summary += me + "note: fault without effect, " + fault + "\n";
  }
  summary += me + "revision " + Hex(facts.revision, 2) + ", stepping " +
             std::to_string(facts.stepping) + " (" + facts.steppingName + ")" +
             (facts.revisionRead ? "" : ", not read") + "; " + facts.reason + "\n";
  char text[512];
  std::string commands;
  if (facts.mailboxAnswered != facts.mailboxCommands) {
    commands =
        " (" + std::to_string(facts.mailboxCommands) + " commands issued, " +
        (facts.mailboxAnswered == 0 ? std::string("none") : std::to_string(facts.mailboxAnswered)) +
        " answered)";
  }
  std::snprintf(text, sizeof text,
                "%stable %s, %zu records programmed, %llu mailbox accesses%s%s\n", me.c_str(),
                facts.table.c_str(), facts.recordsProgrammed,
                static_cast<unsigned long long>(facts.mailboxAccesses), commands.c_str(),
                facts.badCommands == 0
                    ? ""
                    : (", " + std::to_string(facts.badCommands) + " bad commands").c_str());
  summary += text;
  summary += me + MismatchLine(facts) + "\n";
  std::snprintf(text, sizeof text,
                "%s%zu bytes on the serial line, %.1f ms at %.0f baud "
                "(%.1f bits per byte); model time %.3f ms, %llu accesses\n",
                me.c_str(), facts.serialBytes, facts.serialMs, facts.serialBaud,
                facts.serialBitsPerByte, facts.modelTimeMs,
                static_cast<unsigned long long>(facts.accesses));
  summary += text;
  if (facts.usbTransactions != 0) {
    std::snprintf(text, sizeof text,
                  "%sdebug port took %zu bytes in %zu packets (%zu messages) of %llu "
                  "transactions\n",
                  me.c_str(), facts.usbBytes, facts.usbPackets, facts.usbMessages,
                  static_cast<unsigned long long>(facts.usbTransactions));
    summary += text;
  }
  if (!facts.uartDeadDetail.empty()) {
    summary += me + "uart dead after " + std::to_string(facts.serialBytes) + " bytes (" +
               facts.uartDeadDetail + ", no byte)\n";
  }
  if (!facts.usbDeadDetail.empty()) {
    summary += me + "debug port dead after " + std::to_string(facts.usbBytes) +
               " bytes (last transaction: " + facts.usbDeadDetail + ")\n";
  }
  if (facts.uartLostBytes != 0) {
    summary += me + "uart lost " + std::to_string(facts.uartLostBytes) +
               " bytes written while its holding register was full\n";
  }
  if (facts.usbDiscarded != 0) {
    summary += me + "debug device discarded " + std::to_string(facts.usbDiscarded) +
               " packets that repeated a data toggle\n";
  }
  for (const ModelFault& fault : facts.modelFaults) {
    summary += me + "model fault: " + fault.what + " (" + std::to_string(fault.count) + " times)\n";
  }
  if (facts.trapped) {
    summary += me + "stopped at the breakpoint trap\n";
  }
  return summary;
}

nlohmann::ordered_json SummaryJson(const BootFacts& facts, int exitStatus) {
  using json = nlohmann::ordered_json;
  json reads = json::array();
  for (const VariableReadFact& read : facts.reads) {
    reads.push_back({{"name", read.name},
                     {"size_given", read.sizeGiven},
                     {"size_returned", read.sizeReturned},
                     {"status", StatusName(read.status)}});
  }
  json mismatches = nullptr;
  if (facts.mismatches) {
    mismatches = json::array();
    for (const FieldMismatch& m : *facts.mismatches) {
      mismatches.push_back({{"record", m.record},
                            {"port", m.port},
                            {"offset", m.offset},
                            {"high_bit", m.highBit},
                            {"low_bit", m.lowBit},
                            {"value", m.value},
                            {"result", m.result}});
    }
  }
  json modelFaults = json::array();
  for (const ModelFault& fault : facts.modelFaults) {
    modelFaults.push_back({{"what", fault.what}, {"count", fault.count}});
  }
  auto optional = [](const auto& value) -> json { return value ? json(*value) : json(nullptr); };
  return {
      {"table", facts.table},
      {"variable", optional(facts.variable)},
      {"variable_size", facts.variable ? json(facts.variableSize) : json(nullptr)},
      {"variable_read", facts.variableRead},
      {"variable_layout", facts.variable ? json(facts.layout) : json(nullptr)},
      {"variable_file", optional(facts.file)},
      {"variable_attributes", optional(facts.attributes)},
      {"variable_calls", reads},
      {"pnp_setting", optional(facts.pnpSetting)},
      {"revision", facts.revision},
      {"revision_read", facts.revisionRead},
      {"stepping", facts.stepping},
      {"stepping_name", facts.steppingName},
      {"reason", facts.reason},
      {"records_programmed", facts.recordsProgrammed},
      {"fields_mismatched", facts.mismatches ? json(facts.mismatches->size()) : json(nullptr)},
      {"mismatches", mismatches},
      {"mailbox_accesses", facts.mailboxAccesses},
      {"mailbox_commands", facts.mailboxCommands},
      {"mailbox_answered", facts.mailboxAnswered},
      {"bad_commands", facts.badCommands},
      {"serial_bytes", facts.serialBytes},
      {"serial_ms", facts.serialMs},
      {"serial_baud", facts.serialBaud},
      {"serial_bits_per_byte", facts.serialBitsPerByte},
      {"model_time_ms", facts.modelTimeMs},
      {"accesses", facts.accesses},
      {"usb_bytes", facts.usbBytes},
      {"usb_packets", facts.usbPackets},
      {"usb_messages", facts.usbMessages},
      {"usb_transactions", facts.usbTransactions},
      {"uart_lost_bytes", facts.uartLostBytes},
      {"usb_discarded_packets", facts.usbDiscarded},
      {"model_faults", modelFaults},
      {"dead_outputs", facts.deadOutputs},
      {"console_dead", facts.consoleDead},
      {"trapped", facts.trapped},
      {"image_status", facts.trapped ? json(nullptr) : json(StatusName(facts.status))},
      {"notes", facts.hints},
      {"idle_faults", facts.idleFaults},
      {"exit_status", exitStatus},
  };
}

} // namespace sim::tool
