/*
 * Adds the boot's flags to a subcommand and returns a resolver to call after the parse. Options
 * are told apart by comparing the command's list before and after BootFlags is built, then sorted
 * by name into outputs, variables and hidden ones. The resolver shares ownership of the BootFlags,
 * because the parser writes into its members after this function has returned.
 */
#include "tool/cli/CommandBoardFlags.h"

#include "tool/cli/Options.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace sim::tool {

namespace {

// What a variables file holds: the two variables and their option byte.
constexpr std::string_view VariableFlags[] = {
    "--pnp",         "--no-setup",      "--setup-size", "--setup",           "--setup-layout",
    "--no-recovery", "--recovery-size", "--recovery",   "--recovery-layout", "--recovery-pnp"};

} // namespace

commands::BoardResolver DefineCommandBoardFlags(CLI::App& command, const std::string& outputHelp) {
  const std::vector<CLI::Option*> before = command.get_options();
  auto flags = std::make_shared<BootFlags>(command);
  std::vector<std::pair<const CLI::Option*, std::string>> others; // hidden ones lose their name
  for (CLI::Option* option : command.get_options()) {
    if (std::find(before.begin(), before.end(), option) != before.end()) {
      continue;
    }
    const std::string name = option->get_name();
    // With an empty outputHelp, --output falls through to the test below, is not found among the
    // variables' flags, and is hidden and refused like the rest.
    if (name == "--output" && !outputHelp.empty()) {
      option->description(outputHelp)->group("Outputs");
      continue;
    }
    if (std::find(std::begin(VariableFlags), std::end(VariableFlags), name) ==
        std::end(VariableFlags)) {
      others.emplace_back(option, name);
      option->group(""); // out of the help
    } else {
      option->group("Variables");
    }
  }
  const std::string me = command.get_name();
  return [flags, others, me](commands::BoardChoice& choice, std::string& error) {
    for (const auto& [option, name] : others) {
      // A hidden option still parses, so it has to be refused here by its count.
      if (option->count() != 0) {
        error = name + " is the model board's; " + me + " takes only the variables' flags";
        return false;
      }
    }
    Options options;
    if (!flags->Resolve(options, error)) {
      return false;
    }
    choice.board = options.board;
    choice.output = options.outputFile.value_or("");
    return true;
  };
}

} // namespace sim::tool
