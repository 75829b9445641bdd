# Runs the build settings' checks (cmake/BuildSettings.cmake) on SETTING=VALUE and checks the
# outcome: with EXPECT empty the value must be taken; otherwise the configure must fail with a
# message that names SETTING and contains EXPECT.
set(command ${CMAKE_COMMAND} -D${SETTING}=${VALUE} -P ${ROOT}/cmake/BuildSettings.cmake)
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT EXPECT)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SETTING}=${VALUE} was refused:\n${out}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${SETTING}=${VALUE} was taken; it must be refused")
else()
  string(FIND "${out}" "${SETTING}=${VALUE}: ${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SETTING}=${VALUE} refused, but not with \"${EXPECT}\":\n${out}")
  endif()
endif()
