#include "tool/files/ProjectVersion.h"

#ifndef KORRIN_VERSION
#define KORRIN_VERSION "unknown"
#endif
#ifndef KORRIN_SOURCE_REVISION
#define KORRIN_SOURCE_REVISION "unknown"
#endif

namespace sim::files {

std::string_view ProjectVersion() {
  return KORRIN_VERSION;
}

std::string_view SourceRevision() {
  return KORRIN_SOURCE_REVISION;
}

} // namespace sim::files
