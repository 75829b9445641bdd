# The model of the SoC and firmware, and the korrin-sim tools built on it.
file(GLOB KORRIN_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
add_library(korrin_sim_model STATIC ${KORRIN_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/sim/Machine.h)
set_target_properties(korrin_sim_model PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(korrin_sim_model PUBLIC ${CMAKE_SOURCE_DIR}/sim ${KORRIN_DRIVER_INCLUDES})
# Everything built on the model (tools, tests) takes the host warnings from here.
target_link_libraries(korrin_sim_model PUBLIC korrin_host_warnings)

file(GLOB KORRIN_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/tool/*.cpp)
list(FILTER KORRIN_CLI_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(korrin_sim_cli STATIC ${KORRIN_CLI_SOURCES} ${CMAKE_SOURCE_DIR}/sim/Machine.h)
set_target_properties(korrin_sim_cli PROPERTIES LINKER_LANGUAGE CXX)
target_link_libraries(korrin_sim_cli PUBLIC korrin_sim_model)
target_include_directories(korrin_sim_cli PUBLIC ${CMAKE_SOURCE_DIR}/sim/tool)

function(korrin_sim_tool NAME DRIVER)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/sim/tool/Main.cpp)
    return()
  endif()
  add_executable(${NAME} ${CMAKE_SOURCE_DIR}/sim/tool/Main.cpp)
  target_link_libraries(${NAME} PRIVATE ${DRIVER} korrin_sim_cli)
endfunction()
korrin_sim_tool(korrin-sim korrin_driver)
korrin_sim_tool(korrin-sim-usb korrin_driver_usb)
