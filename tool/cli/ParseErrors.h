// CLI11's parse errors said plainly: a repeated option, a word or an option that names nothing at
// its level (with the nearest real name there), a boot option given to a subcommand, stray
// arguments in the order given.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace sim::tool {

// The subcommand the command line chose, or null for the boot.
const CLI::App* ChosenSubcommand(const CLI::App& app);

// The deepest command the command line chose: the app itself for the boot.
const CLI::App& ChosenCommand(const CLI::App& app);

// "korrin-sim firmware vars": the tool's name and the command chosen, for messages.
std::string CommandName(const CLI::App& app);

// The message for `error`, raised parsing a command line on `app`.
std::string ParseMessage(const CLI::App& app, const CLI::ParseError& error);

} // namespace sim::tool
