// The subcommands beside the boot. Each one defines itself on the app (its Add...Command) and
// runs when the command line chose it (its Run...); no subcommand means the boot.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace sim::tool {

class Subcommands {
public:
  explicit Subcommands(CLI::App& app);

  // The exit status of the subcommand parsed; none when the command line chose the boot. Its
  // messages name `tool`, the name the tool runs under.
  std::optional<int> Run(std::string_view tool, std::ostream& out, std::ostream& err) const;

private:
  using Runner = std::function<int(std::string_view, std::ostream&, std::ostream&)>;
  // A subcommand and its options, which the runner holds: `options` outlives the parse.
  template <typename Options, typename Add, typename RunCommand>
  void Plug(CLI::App& app, Add add, RunCommand run) {
    auto options = std::make_shared<Options>();
    CLI::App* command = add(app, *options);
    entries_.push_back(
        {command, [options, run](std::string_view tool, std::ostream& out, std::ostream& err) {
           return run(*options, tool, out, err);
         }});
  }

  struct Entry {
    CLI::App* command;
    Runner run;
  };
  std::vector<Entry> entries_;
};

} // namespace sim::tool
