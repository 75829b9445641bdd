#include "tool/cli/Cli.h"

#include "tool/cli/ParseErrors.h"
#include "tool/cli/Subcommands.h"
#include "tool/cli/Version.h"
#include "tool/commands/BootCommand.h"
#include "tool/flags/FaultRows.h"

#include <CLI/CLI.hpp>

#include <memory>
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
  return sim::flags::FaultHelp() +
         "The default board: \"Setup\" and \"SetupRecovery\" both present, 925 bytes of zeros\n"
         "with PnpSetting 3 (select by stepping) at offset 818; LPC bridge revision ID 0x05\n"
         "(stepping 2, the Bx table); every sideband register 0; a 16550 UART at 0x3F8; an EHCI\n"
         "controller at 0/26/0 whose debug device acknowledges every packet; the ACPI PM timer\n"
         "decoded once the driver enables it.\n"
         "Numbers are decimal (12) or hexadecimal with 0x (0x0C). An input file of - is standard\n"
         "input. korrin-sim-usb is the same tool on the build with the USB debug-port output on.\n"
         "Each subcommand has its own help: korrin-sim check --help.\n"
         "Exit status: 0 done, 1 the image returned an error status or (--image) did not\n"
         "return, 2 bad input, 3 stopped at the breakpoint trap, 4 an output could not be\n"
         "written, 5 --strict and a field read back different, a dead console or a driver\n"
         "fault a device model saw.";
}

// Options as "--pnp N (default 3)": the choices and defaults, without CLI11's cross-references,
// which the messages give when they matter.
class HelpFormatter : public CLI::Formatter {
public:
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text;
    // A plain flag has type size 0 and returns an empty string, so its help line shows the name
    // alone.
    if (option->get_type_size() != 0) {
      text += " " + option->get_type_name();
      if (!option->get_default_str().empty()) {
        text += " (default " + option->get_default_str() + ")";
      }
    }
    return text;
  }
};

std::string BaseName(const char* path) {
  const std::string text = path == nullptr ? "" : path;
  // "/usr/bin/korrin-sim" gives "korrin-sim". A null path or one ending in a slash gives an empty
  // string, which the caller treats as no name.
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
  const sim::commands::BootCommand boot(app);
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
    const std::string who = CommandName(app);
    err << who << ": " << ParseMessage(app, error) << " (see " << who << " --help)\n";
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
  return boot.Run(context, out, err);
}

int RunKorrinSim(int argc, char** argv, std::ostream& out, std::ostream& err) {
  const std::string name = argc > 0 ? BaseName(argv[0]) : "";
  ToolContext context;
  // With no usable program name, the context keeps its default.
  if (!name.empty()) {
    context.name = name;
  }
  return RunKorrinSim(context, argc, argv, out, err);
}

namespace {

// An argv over `args`, ended by a null pointer as main() gets it.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  // The pointers lead into the strings of `args`, so the vector must stay alive and unchanged for
  // as long as the result is in use. This is also why it is taken by reference and not copied.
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
  // The count comes from `args`, because `argv` is one longer: its closing null pointer is not an
  // argument.
  return RunKorrinSim(context, static_cast<int>(args.size()), argv.data(), out, err);
}

int RunKorrinSim(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  std::vector<char*> argv = ArgvOf(args);
  // Goes through the form that takes the program's name from the first argument, so args[0] must
  // be that name and not an option.
  return RunKorrinSim(static_cast<int>(args.size()), argv.data(), out, err);
}
