#include "tool/flags/PathFlags.h"

namespace sim::flags {

namespace {

const CLI::Validator NonEmptyPath(
    [](std::string& path) -> std::string { return path.empty() ? "the path is empty" : ""; }, "",
    "path");

std::string FirstName(const std::string& names) {
  return names.substr(0, names.find(','));
}

} // namespace

CLI::Option* PathFlags::Define(CLI::App& app, const std::string& name, const std::string& help,
                               Path path) {
  CLI::Option* option = path.many != nullptr ? app.add_option(name, *path.many, help)
                                             : app.add_option(name, *path.one, help);
  option->check(NonEmptyPath);
  if (!option->get_positional()) {
    option->type_name("FILE");
  }
  path.flag = FirstName(name);
  path.option = option;
  paths_.push_back(std::move(path));
  return option;
}

CLI::Option* PathFlags::AddInput(CLI::App& app, const std::string& name, std::string& path,
                                 const std::string& help) {
  return Define(app, name, help, {.one = &path});
}

CLI::Option* PathFlags::AddInputs(CLI::App& app, const std::string& name,
                                  std::vector<std::string>& paths, const std::string& help) {
  return Define(app, name, help, {.many = &paths})->allow_extra_args(false);
}

CLI::Option* PathFlags::AddOutput(CLI::App& app, const std::string& name, std::string& path,
                                  const std::string& help) {
  return Define(app, name, help, {.one = &path, .output = true});
}

CLI::Option* PathFlags::AddStdoutOutput(CLI::App& app, const std::string& name, std::string& path,
                                        const std::string& help, const std::string& what) {
  return Define(app, name, help, {.one = &path, .output = true, .what = what});
}

void PathFlags::AddTo(files::CommandFiles& files) const {
  for (const Path& path : paths_) {
    const bool given = path.option->count() != 0;
    if (path.output && (given || !path.what.empty())) {
      files.AddOutput(path.flag, given ? *path.one : "-", path.what);
    } else if (given && path.many != nullptr) {
      for (const std::string& each : *path.many) {
        files.AddInput(path.flag, each);
      }
    } else if (given) {
      files.AddInput(path.flag, *path.one);
    }
  }
}

} // namespace sim::flags
