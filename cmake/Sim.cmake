# The model of the SoC and firmware, and the korrin-sim tools built on it.
file(GLOB KORRIN_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
add_library(korrin_sim_model STATIC ${KORRIN_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/sim/Machine.h)
set_target_properties(korrin_sim_model PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(korrin_sim_model PUBLIC ${CMAKE_SOURCE_DIR}/sim ${KORRIN_DRIVER_INCLUDES})
# Everything built on the model (tools, tests) takes the host warnings from here.
target_link_libraries(korrin_sim_model PUBLIC korrin_host_warnings)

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
set_source_files_properties(${CMAKE_SOURCE_DIR}/sim/tool/Version.cpp PROPERTIES COMPILE_DEFINITIONS
  "KORRIN_VERSION=\"${PROJECT_VERSION}\";KORRIN_SOURCE_REVISION=\"${KORRIN_SOURCE_REVISION}\"")

# The files the tools read and write: the register file format, bounded input, outputs renamed into
# place when complete. Below both the tool and its subcommands.
file(GLOB KORRIN_FILES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/files/*.cpp)
add_library(korrin_sim_files STATIC ${KORRIN_FILES_SOURCES})
target_link_libraries(korrin_sim_files PUBLIC korrin_sim_model)
target_include_directories(korrin_sim_files PUBLIC ${CMAKE_SOURCE_DIR}/sim/files)

file(GLOB KORRIN_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/tool/*.cpp)
list(FILTER KORRIN_CLI_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(korrin_sim_cli STATIC ${KORRIN_CLI_SOURCES} ${CMAKE_SOURCE_DIR}/sim/Machine.h)
set_target_properties(korrin_sim_cli PROPERTIES LINKER_LANGUAGE CXX)
target_link_libraries(korrin_sim_cli PUBLIC korrin_sim_commands korrin_sim_files CLI11::CLI11
  nlohmann_json::nlohmann_json PRIVATE ZLIB::ZLIB)
target_include_directories(korrin_sim_cli PUBLIC ${CMAKE_SOURCE_DIR}/sim/tool)

function(korrin_sim_tool NAME DRIVER)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/sim/tool/Main.cpp)
    return()
  endif()
  add_executable(${NAME} ${CMAKE_SOURCE_DIR}/sim/tool/Main.cpp)
  target_link_libraries(${NAME} PRIVATE ${DRIVER} korrin_sim_cli)
  target_compile_definitions(${NAME} PRIVATE KORRIN_TOOL_NAME="${NAME}")
endfunction()
korrin_sim_tool(korrin-sim korrin_driver)
korrin_sim_tool(korrin-sim-usb korrin_driver_usb)

# The engineer's subcommands (check, table, map): their engines, one folder each, and their
# command-line definitions in sim/commands, which the tool's command line plugs in.
file(GLOB KORRIN_COMMAND_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/sim/tables/*.cpp ${CMAKE_SOURCE_DIR}/sim/check/*.cpp
  ${CMAKE_SOURCE_DIR}/sim/map/*.cpp ${CMAKE_SOURCE_DIR}/sim/commands/*.cpp)
add_library(korrin_sim_commands STATIC ${KORRIN_COMMAND_SOURCES})
target_link_libraries(korrin_sim_commands PUBLIC korrin_sim_files CLI11::CLI11
  nlohmann_json::nlohmann_json)
target_include_directories(korrin_sim_commands PUBLIC ${CMAKE_SOURCE_DIR}/sim
  ${CMAKE_SOURCE_DIR}/sim/commands)
