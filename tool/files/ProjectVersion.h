// The project's version, set in one place (the top CMakeLists.txt's project()), and the source
// revision the build came from: what --version, the driver's file's VERSION section and the
// release bundle's name say.
#pragma once

#include <string_view>

namespace sim::files {

std::string_view ProjectVersion();
std::string_view SourceRevision();

} // namespace sim::files
