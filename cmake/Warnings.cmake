# Warnings as a policy: one set for everything we compile (host and image), a stricter one for the
# driver's own sources. They are errors only where KORRIN_WERROR is on (the presets and CI), so a
# plain configure with another compiler or build type still builds and shows what it found.
option(KORRIN_WERROR "Treat compiler warnings as errors (the presets turn this on)" OFF)

add_library(korrin_warnings INTERFACE)
target_compile_options(korrin_warnings INTERFACE -Wall -Wextra $<$<BOOL:${KORRIN_WERROR}>:-Werror>)

# The driver runs on hardware with no second chance: no silent narrowing, sign changes or hidden
# names, and no casts that drop qualifiers.
add_library(korrin_driver_warnings INTERFACE)
target_link_libraries(korrin_driver_warnings INTERFACE korrin_warnings)
target_compile_options(korrin_driver_warnings INTERFACE
  -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wcast-align -Wold-style-cast -Wundef
  -Wmissing-declarations -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough -Wformat=2
  $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast -Wduplicated-cond -Wlogical-op>)

# Everything hosted (model, tools, tests) on top of the common set. g++ 12 and 13 at -O2 and above
# report overlapping copies inside std::string concatenation that cannot happen (GCC bug 105329);
# the driver has no std::string, so only host code turns that one off.
add_library(korrin_host_warnings INTERFACE)
target_link_libraries(korrin_host_warnings INTERFACE korrin_warnings)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
  target_compile_options(korrin_host_warnings INTERFACE -Wno-restrict)
endif()
