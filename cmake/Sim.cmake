# The model of the SoC and firmware (model/), and the korrin-sim tools built on it (tool/).
file(GLOB KORRIN_MODEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/model/*/*.cpp)
# The image backend runs a built image under Unicorn, with the image's code decoded by Capstone,
# when the build has both; without them the rest of the backend (the loader, the guest firmware)
# still builds and --image says what is missing.
list(FILTER KORRIN_MODEL_SOURCES EXCLUDE REGEX "/model/image/(Emulator(Missing)?|ImageCode)\\.cpp$")
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(UNICORN QUIET IMPORTED_TARGET unicorn)
  pkg_check_modules(CAPSTONE QUIET IMPORTED_TARGET capstone)
endif()
if(UNICORN_FOUND AND CAPSTONE_FOUND)
  set(KORRIN_IMAGE_EMULATOR ON)
  list(APPEND KORRIN_MODEL_SOURCES ${CMAKE_SOURCE_DIR}/model/image/Emulator.cpp
    ${CMAKE_SOURCE_DIR}/model/image/ImageCode.cpp)
else()
  set(KORRIN_IMAGE_EMULATOR OFF)
  message(STATUS "image backend: Unicorn (libunicorn-dev) or Capstone (libcapstone-dev) not "
    "found, --image will say so")
  list(APPEND KORRIN_MODEL_SOURCES ${CMAKE_SOURCE_DIR}/model/image/EmulatorMissing.cpp)
endif()
add_library(korrin_model STATIC ${KORRIN_MODEL_SOURCES})
target_include_directories(korrin_model PUBLIC ${CMAKE_SOURCE_DIR})
if(KORRIN_IMAGE_EMULATOR)
  target_link_libraries(korrin_model PRIVATE PkgConfig::UNICORN PkgConfig::CAPSTONE)
  target_compile_definitions(korrin_model PUBLIC KORRIN_IMAGE_EMULATOR=1)
endif()
# Everything built on the model (tools, tests) takes the host warnings from here.
target_link_libraries(korrin_model PUBLIC korrin_host_warnings korrin_platform_settings)

find_package(CLI11 CONFIG REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)

# The source revision --version names: taken when the build is configured, "unknown" outside git.
set(KORRIN_SOURCE_REVISION "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty --abbrev=12
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE revision
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE revisionStatus)
  if(revisionStatus EQUAL 0 AND revision)
    set(KORRIN_SOURCE_REVISION "${revision}")
  endif()
endif()
set_source_files_properties(${CMAKE_SOURCE_DIR}/tool/files/ProjectVersion.cpp PROPERTIES COMPILE_DEFINITIONS
  "KORRIN_VERSION=\"${PROJECT_VERSION}\";KORRIN_SOURCE_REVISION=\"${KORRIN_SOURCE_REVISION}\"")

# The files the tools read and write: the register file format, bounded input, outputs renamed into
# place when complete. Below both the tool and its subcommands.
file(GLOB KORRIN_FILES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tool/files/*.cpp)
add_library(korrin_tool_files STATIC ${KORRIN_FILES_SOURCES})
target_link_libraries(korrin_tool_files PUBLIC korrin_model)

# The commands (the boot, check, table, map, ...): their engines, one folder each, the flag
# groups they share (tool/flags), and their command lines in tool/commands, which the tool's
# command line plugs in.
file(GLOB KORRIN_COMMAND_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tool/boot/*.cpp ${CMAKE_SOURCE_DIR}/tool/tables/*.cpp
  ${CMAKE_SOURCE_DIR}/tool/check/*.cpp ${CMAKE_SOURCE_DIR}/tool/map/*.cpp
  ${CMAKE_SOURCE_DIR}/tool/flags/*.cpp ${CMAKE_SOURCE_DIR}/tool/commands/*.cpp)
# The firmware commands (firmware, qemu) need liblzma; a build without it leaves them out. The
# QEMU run (tool/qemu) comes with them.
find_package(LibLZMA)
if(LibLZMA_FOUND)
  file(GLOB KORRIN_FIRMWARE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tool/firmware/*.cpp
    ${CMAKE_SOURCE_DIR}/tool/qemu/*.cpp)
  list(APPEND KORRIN_COMMAND_SOURCES ${KORRIN_FIRMWARE_SOURCES})
else()
  message(STATUS "liblzma not found: korrin-sim is built without its firmware and qemu commands")
  list(FILTER KORRIN_COMMAND_SOURCES EXCLUDE REGEX "/(Firmware|Qemu)Command\\.cpp$")
endif()
add_library(korrin_tool_commands STATIC ${KORRIN_COMMAND_SOURCES})
target_link_libraries(korrin_tool_commands PUBLIC korrin_tool_files CLI11::CLI11
  nlohmann_json::nlohmann_json PRIVATE ZLIB::ZLIB)
if(LibLZMA_FOUND)
  # OpenSSL's SHA-256 keys the QEMU run's cache of built firmware.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(korrin_tool_commands PRIVATE LibLZMA::LibLZMA OpenSSL::Crypto)
  target_compile_definitions(korrin_tool_commands PUBLIC KORRIN_FIRMWARE_COMMANDS=1)
endif()

file(GLOB KORRIN_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tool/cli/*.cpp)
list(FILTER KORRIN_CLI_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(korrin_tool_cli STATIC ${KORRIN_CLI_SOURCES})
target_link_libraries(korrin_tool_cli PUBLIC korrin_tool_commands korrin_tool_files CLI11::CLI11
  nlohmann_json::nlohmann_json)

function(korrin_sim_tool NAME DRIVER)
  add_executable(${NAME} ${CMAKE_SOURCE_DIR}/tool/cli/Main.cpp)
  target_link_libraries(${NAME} PRIVATE ${DRIVER} korrin_tool_cli)
  target_compile_definitions(${NAME} PRIVATE KORRIN_TOOL_NAME="${NAME}")
endfunction()
korrin_sim_tool(korrin-sim korrin_driver)
korrin_sim_tool(korrin-sim-usb korrin_driver_usb)
# The production build: what it programs and what it costs without its text.
korrin_sim_tool(korrin-sim-production korrin_driver_production)
