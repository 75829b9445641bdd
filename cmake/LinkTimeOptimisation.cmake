# Link-time optimisation of the host build. Every access a hosted boot makes goes from the
# driver's register functions through the seam into the model's machine, three files apart,
# which only the linker can inline once it has the seam it links. Off in the sanitizer and fuzz
# builds and in Debug, where speed is not the point, and wherever the toolchain cannot do it.
option(KORRIN_LTO "Link-time optimisation of the host build" ON)
if(KORRIN_LTO AND NOT KORRIN_SANITIZE AND NOT KORRIN_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT KORRIN_LTO_SUPPORTED OUTPUT KORRIN_LTO_MESSAGE LANGUAGES CXX)
  if(KORRIN_LTO_SUPPORTED)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(STATUS "Link-time optimisation not available: ${KORRIN_LTO_MESSAGE}")
  endif()
endif()

