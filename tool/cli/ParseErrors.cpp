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

const CLI::App& ChosenCommand(const CLI::App& app) {
  const CLI::App* command = &app;
  while (const CLI::App* next = ChosenSubcommand(*command)) {
    command = next;
  }
  return *command;
}

std::string CommandName(const CLI::App& app) {
  std::string name = app.get_name();
  for (const CLI::App* command = ChosenSubcommand(app); command != nullptr;
       command = ChosenSubcommand(*command)) {
    name += " " + command->get_name();
  }
  return name;
}

namespace {

// Edits from `a` to `b`: a letter added, dropped or changed, or two neighbours swapped.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The name nearest `word`, when it is near enough to be what was meant: two edits at most, and
// fewer than half the word.
std::optional<std::string> Nearest(const std::string& word, const std::vector<std::string>& names) {
  std::optional<std::string> nearest;
  size_t best = SIZE_MAX;
  for (const std::string& name : names) {
    const size_t distance = EditDistance(word, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return best <= 2 && 2 * best < word.size() ? nearest : std::nullopt;
}

std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      names.push_back("--" + name);
    }
    for (const std::string& name : option->get_snames()) {
      names.push_back("-" + name);
    }
  }
  return names;
}

std::vector<std::string> SubcommandNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* subcommand : command.get_subcommands({})) {
    names.push_back(subcommand->get_name());
  }
  return names;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names) {
  const std::optional<std::string> nearest = Nearest(word, names);
  return nearest ? "; did you mean '" + *nearest + "'?" : "";
}

// The message for the first word left over at `command`, the deepest command chosen.
std::string LeftOver(const CLI::App& app, const CLI::App& command,
                     const std::vector<std::string>& words) {
  const std::string& first = words.front();
  const bool boot = &command == &app;
  if (first.starts_with("-")) {
    const std::string name = first.substr(0, first.find('='));
    if (!boot && app.get_option_no_throw(name) != nullptr) {
      return name + " is an option of the boot, not of " +
             CommandName(app).substr(app.get_name().size() + 1);
    }
    return "unknown option '" + name + "'" + DidYouMean(name, OptionNames(command));
  }
  const std::vector<std::string> subcommands = SubcommandNames(command);
  if (!subcommands.empty()) {
    return "'" + first + "' is no subcommand" + (boot ? "" : " of " + command.get_name()) +
           DidYouMean(first, subcommands) + " (subcommands: " + Listed(subcommands) +
           (boot ? "; the boot itself takes no words)" : ")");
  }
  std::string quoted;
  for (const std::string& word : words) {
    quoted += (quoted.empty() ? "'" : " '") + word + "'";
  }
  return "unexpected argument " + quoted;
}

} // namespace

std::string ParseMessage(const CLI::App& app, const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::string atMost = ": At Most 1 required but received ";
  if (const size_t at = what.find(atMost); at != std::string::npos) {
    return what.substr(0, at) + " given " + what.substr(at + atMost.size()) +
           " times; give it once";
  }
  const CLI::App& command = ChosenCommand(app);
  std::vector<std::string> words = command.remaining(false);
  words.erase(std::remove(words.begin(), words.end(), "--"), words.end());
  const bool leftOver = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
                        dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
  if (leftOver && !words.empty()) {
    return LeftOver(app, command, words);
  }
  return what;
}

} // namespace sim::tool
