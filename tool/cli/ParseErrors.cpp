/*
 * Turns a CLI11 parse error into one plain sentence. ParseMessage tries its cases in order: a
 * repeated option, known by the wording of the error; a stray word where no subcommand was chosen,
 * compared with the subcommand names; then the arguments left over. An error that fits none of
 * them keeps CLI11's own text.
 */
#include "tool/cli/ParseErrors.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::tool {

// Called without a filter, get_subcommands lists the subcommands that were parsed, not the ones
// defined.
const CLI::App* ChosenSubcommand(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? nullptr : chosen.front();
}

namespace {

// Levenshtein distance kept in a single row: after pass i, row[j] is the cost of turning the first
// i characters of a into the first j of b. A swap of two letters costs 2, so "mpa" is 2 away from
// "map".
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The next column needs this value as its diagonal, and the line below overwrites it.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word on the boot's command line that is neither an option nor an option's value:
// the boot takes none, so it was meant as a subcommand.
std::optional<std::string> StrayWord(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      return i + 1 < argc ? std::optional<std::string>(argv[i + 1]) : std::nullopt;
    }
    // A lone "-" has length 1, so it counts as a word and not as an option.
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = app.get_option_no_throw(name);
      // An option written as --name=value carries its value in the same argument, and a flag has
      // type size 0; neither consumes the next word.
      if (option != nullptr && option->get_type_size() != 0 && name == arg) {
        ++i; // its value
      }
      continue;
    }
    return arg;
  }
  return std::nullopt;
}

} // namespace

std::string ParseMessage(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const std::string what = error.what();
  const std::string atMost = ": At Most 1 required but received ";
  // This relies on CLI11's wording: "--table: At Most 1 required but received 2" becomes "--table
  // given 2 times; give it once".
  if (const size_t at = what.find(atMost); at != std::string::npos) {
    return what.substr(0, at) + " given " + what.substr(at + atMost.size()) +
           " times; give it once";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr &&
      ChosenSubcommand(app) == nullptr) {
    if (const std::optional<std::string> word = StrayWord(app, argc, argv)) {
      std::string names;
      std::string nearest;
      size_t best = SIZE_MAX;
      // The empty filter makes CLI11 list all defined subcommands, parsed or not.
      for (const CLI::App* command : app.get_subcommands({})) {
        names += (names.empty() ? "" : ", ") + command->get_name();
        const size_t distance = EditDistance(*word, command->get_name());
        // The strict comparison keeps the earlier subcommand when two are equally near.
        if (distance < best) {
          best = distance;
          nearest = command->get_name();
        }
      }
      std::string text = "'" + *word + "' is no subcommand";
      if (best <= 2) {
        text += "; did you mean '" + nearest + "'?";
      }
      return text + " (subcommands: " + names + "; the boot itself takes no words)";
    }
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const CLI::App* command = ChosenSubcommand(app);
    const std::vector<std::string> extras = command ? command->remaining() : app.remaining();
    if (!extras.empty()) {
      const std::string first = extras[0].substr(0, extras[0].find('='));
      // The boot knows this option, so it was merely placed after the subcommand's name.
      if (command && app.get_option_no_throw(first) != nullptr) {
        return first + " is an option of the boot, not of " + command->get_name();
      }
      std::string words;
      for (const std::string& extra : extras) {
        words += (words.empty() ? "'" : " '") + extra + "'";
      }
      return (first.starts_with("-") ? "unknown option " : "unexpected argument ") + words;
    }
  }
  return what;
}

} // namespace sim::tool
