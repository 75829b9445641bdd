// CLI11's parse errors said plainly: a repeated option, a word meant as a subcommand (with the
// nearest name), a boot option given to a subcommand, stray arguments in the order given.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace sim::tool {

// The subcommand the command line chose, or null for the boot.
const CLI::App* ChosenSubcommand(const CLI::App& app);

// The message for `error`, raised parsing `argv` on `app`.
std::string ParseMessage(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv);

} // namespace sim::tool
