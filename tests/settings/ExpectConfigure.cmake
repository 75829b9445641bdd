# Runs the build settings' checks (cmake/BuildSettings.cmake) on SETTINGS (NAME=VALUE, comma-
# separated; none for the defaults) and checks the outcome:
#   EXPECT given: the configure must fail with a message that names the one setting given,
#     "NAME=VALUE: EXPECT";
#   otherwise every value must be taken, and with DEFAULT given the checks must conclude that
#     the platform settings are the defaults (ON) or are not (OFF).
string(REPLACE "," ";" settings "${SETTINGS}")
set(command ${CMAKE_COMMAND})
foreach(setting ${settings})
  list(APPEND command -D${setting})
endforeach()
list(APPEND command -P ${ROOT}/cmake/BuildSettings.cmake)
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT EXPECT)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SETTINGS} was refused:\n${out}")
  endif()
  if(DEFINED DEFAULT)
    string(FIND "${out}" "default settings: platform ${DEFAULT}," at)
    if(at EQUAL -1)
      message(FATAL_ERROR "'${SETTINGS}': the platform settings should be called default: "
        "${DEFAULT}:\n${out}")
    endif()
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${SETTINGS} was taken; it must be refused")
else()
  string(FIND "${out}" "${SETTINGS}: ${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SETTINGS} refused, but not with \"${EXPECT}\":\n${out}")
  endif()
endif()
