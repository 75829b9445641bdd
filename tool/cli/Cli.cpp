#include "tool/cli/Cli.h"

#include "tool/cli/BootRun.h"
#include "tool/cli/Options.h"
#include "tool/cli/Subcommands.h"
#include "tool/cli/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sim::tool;

constexpr size_t HelpColumn = 36;

const char* const Description =
    "Boots the driver on a model board; stdout gets exactly the bytes the UART sent, a summary "
    "goes to stderr.";

// The help's closing text: what the flags start from, how numbers are written, what exits mean.
std::string Footer() {
  return "Faults: uart-stuck (the line status never shows the holding register empty), "
         "timer-stuck\n"
         "(the PM timer stops), and the debug device's answer to every transaction: "
         "usb-never-done,\n"
         "usb-error or usb-nak (one of the three); before that, a NAK or an error on the first N:\n"
         "usb-nak-first=N or usb-error-first=N (one of the two).\n"
         "The default board: \"Setup\" and \"SetupRecovery\" both present, 925 bytes of zeros\n"
         "with PnpSetting 3 (select by stepping) at offset 818; LPC bridge revision ID 0x05\n"
         "(stepping 2, the Bx table); every sideband register 0; a 16550 UART at 0x3F8; an EHCI\n"
         "controller at 0/26/0 whose debug device acknowledges every packet; the ACPI PM timer\n"
         "decoded once the driver enables it.\n"
         "Numbers are decimal (12) or hexadecimal with 0x (0x0C). An input file of - is standard\n"
         "input. korrin-sim-usb is the same tool on the build with the USB debug-port output on.\n"
         "Each subcommand has its own help: korrin-sim check --help.\n"
         "Exit status: 0 done, 1 the image returned an error status, 2 bad input, 3 stopped at\n"
         "the breakpoint trap, 4 an output could not be written, 5 --strict and a field read\n"
         "back different.";
}

// Options as "--pnp N (default 3)": the choices and defaults, without CLI11's cross-references,
// which the messages give when they matter.
class HelpFormatter : public CLI::Formatter {
public:
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text;
    if (option->get_type_size() != 0) {
      text += " " + option->get_type_name();
      if (!option->get_default_str().empty()) {
        text += " (default " + option->get_default_str() + ")";
      }
    }
    return text;
  }
};

// The subcommand the command line chose, or null for the boot.
const CLI::App* ChosenSubcommand(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) {
    return command;
  }
  return nullptr;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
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
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = app.get_option_no_throw(name);
      if (option != nullptr && option->get_type_size() != 0 && name == arg) {
        ++i; // its value
      }
      continue;
    }
    return arg;
  }
  return std::nullopt;
}

// CLI11's message made plain: a repeated option, a word meant as a subcommand.
std::string ParseMessage(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const std::string what = error.what();
  const std::string atMost = ": At Most 1 required but received ";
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
      for (const CLI::App* command : app.get_subcommands({})) {
        names += (names.empty() ? "" : ", ") + command->get_name();
        const size_t distance = EditDistance(*word, command->get_name());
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

std::string BaseName(const char* path) {
  const std::string text = path == nullptr ? "" : path;
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace

int RunKorrinSim(const ToolContext& context, int argc, char** argv, std::ostream& out,
                 std::ostream& err) {
  const std::string name(context.name);
  CLI::App app(Description, name);
  app.footer(Footer());
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(HelpColumn);
  app.formatter(formatter);
  app.set_version_flag(
      "--version", [&] { return VersionText(name); },
      "project version, source "
      "revision, table checksums");
  BootFlags flags(app);
  const Subcommands subcommands(app);

  // Help and version go to stdout, which may refuse them like any output.
  auto print = [&](const std::string& text) {
    out << text;
    out.flush();
    if (!out) {
      err << name << ": stdout: cannot write\n";
      return ExitOutputFailed;
    }
    return ExitDone;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return print(app.help());
  } catch (const CLI::CallForAllHelp&) {
    return print(app.help("", CLI::AppFormatMode::All));
  } catch (const CLI::CallForVersion& version) {
    return print(version.what());
  } catch (const CLI::ParseError& error) {
    const CLI::App* command = ChosenSubcommand(app);
    const std::string who = command ? name + " " + command->get_name() : name;
    err << who << ": " << ParseMessage(app, error, argc, argv) << " (see " << who << " --help)\n";
    return ExitBadInput;
  }
  if (const CLI::App* command = ChosenSubcommand(app)) {
    // The boot's options mean nothing to a subcommand: given with one, they are a mistake.
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() != 0 && option->get_name() != "--help" &&
          option->get_name() != "--version") {
        err << name << " " << command->get_name() << ": " << option->get_name()
            << " is an option of the boot, not of " << command->get_name() << "\n";
        return ExitBadInput;
      }
    }
  }
  if (const std::optional<int> status = subcommands.Run(name, out, err)) {
    return *status;
  }
  Options options;
  std::string error;
  if (!flags.Resolve(options, error)) {
    err << name << ": " << error << "\n";
    return ExitBadInput;
  }
  return RunBoot(context, options, out, err);
}

int RunKorrinSim(int argc, char** argv, std::ostream& out, std::ostream& err) {
  const std::string name = argc > 0 ? BaseName(argv[0]) : "";
  ToolContext context;
  if (!name.empty()) {
    context.name = name;
  }
  return RunKorrinSim(context, argc, argv, out, err);
}

namespace {

// An argv over `args`, ended by a null pointer as main() gets it.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  return argv;
}

} // namespace

int RunKorrinSim(const ToolContext& context, std::vector<std::string> args, std::ostream& out,
                 std::ostream& err) {
  std::vector<char*> argv = ArgvOf(args);
  return RunKorrinSim(context, static_cast<int>(args.size()), argv.data(), out, err);
}

int RunKorrinSim(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  std::vector<char*> argv = ArgvOf(args);
  return RunKorrinSim(static_cast<int>(args.size()), argv.data(), out, err);
}
