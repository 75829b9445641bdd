# The driver's build-time settings: one cache option each, checked here, handed to the sources as
# compile definitions that src/Include/BuildSettings.h turns into constexpr values. The hosted
# build and the image build read the same options; a variant target overrides output settings
# only, and nothing here becomes a run-time choice.
#
# Two groups. Platform settings say where the board's devices are and how its line runs; the model
# places its devices by them, so the model, the tools and every variant agree. Output settings say
# what the build reports and how an assertion ends; only the driver's own targets see them, since
# the model is built once for every variant.

# Run alone (cmake -P, as the configure checks' tests run it) with the project's policies.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

set(KORRIN_PLATFORM_SETTINGS
  KORRIN_PCI_EXPRESS_BASE KORRIN_ACPI_IO_BASE KORRIN_SERIAL_PORT_BASE
  KORRIN_UART_INIT_BASE KORRIN_UART_INIT_BAUD KORRIN_UART_INIT_DATA_BITS
  KORRIN_UART_INIT_STOP_FIELD KORRIN_UART_INIT_PARITY KORRIN_UART_INIT_BREAK
  KORRIN_USB_CONTROLLER_BUS KORRIN_USB_CONTROLLER_DEVICE KORRIN_USB_CONTROLLER_FUNCTION
  KORRIN_MINIMUM_FIRMWARE_REVISION)
set(KORRIN_OUTPUT_SETTINGS
  KORRIN_SERIAL_CONSOLE_OUTPUT KORRIN_USB_DEBUG_OUTPUT KORRIN_DEBUG_PROPERTY_MASK
  KORRIN_PRINT_LEVEL_MASK KORRIN_FIXED_PRINT_LEVEL_MASK)
set(KORRIN_BUILD_SETTINGS ${KORRIN_PLATFORM_SETTINGS} ${KORRIN_OUTPUT_SETTINGS})

# NAME's cache option, DEFAULT kept beside it to tell a build configured otherwise.
macro(korrin_setting NAME DEFAULT DOC)
  set(${NAME} "${DEFAULT}" CACHE STRING "${DOC}")
  set(KORRIN_DEFAULT_${NAME} "${DEFAULT}")
endmacro()
macro(korrin_switch NAME DEFAULT DOC)
  option(${NAME} "${DOC}" ${DEFAULT})
  set(KORRIN_DEFAULT_${NAME} ${DEFAULT})
endmacro()

korrin_setting(KORRIN_PCI_EXPRESS_BASE 0xE0000000
  "PCI Express configuration base (memory address, 1 MiB aligned, below 2^52)")
korrin_setting(KORRIN_ACPI_IO_BASE 0x400
  "ACPI I/O base (port, 128-byte aligned: the LPC bridge keeps bits 15..7)")
korrin_setting(KORRIN_SERIAL_PORT_BASE 0x3F8 "Serial port I/O base the UART writes go to")
korrin_setting(KORRIN_UART_INIT_BASE ""
  "UART base the line settings are programmed at (empty: KORRIN_SERIAL_PORT_BASE)")
korrin_setting(KORRIN_UART_INIT_BAUD 115200 "Initial UART baud (115200 over a whole divisor)")
korrin_setting(KORRIN_UART_INIT_DATA_BITS 8 "Initial UART data bits (5 to 8)")
korrin_setting(KORRIN_UART_INIT_STOP_FIELD 1 "Initial UART stop-bit field (0 or 1)")
korrin_setting(KORRIN_UART_INIT_PARITY 0 "Initial UART parity field (0 to 7)")
korrin_setting(KORRIN_UART_INIT_BREAK 0 "Initial UART break (0 or 1)")
korrin_setting(KORRIN_USB_CONTROLLER_BUS 0 "EHCI controller's PCI bus")
korrin_setting(KORRIN_USB_CONTROLLER_DEVICE 26 "EHCI controller's PCI device (0 to 31)")
korrin_setting(KORRIN_USB_CONTROLLER_FUNCTION 0 "EHCI controller's PCI function (0 to 7)")
korrin_setting(KORRIN_MINIMUM_FIRMWARE_REVISION 0
  "Lowest system table revision the image starts on")
korrin_switch(KORRIN_SERIAL_CONSOLE_OUTPUT ON "Debug text to the serial port")
korrin_switch(KORRIN_USB_DEBUG_OUTPUT OFF "Debug text to the EHCI debug port")
korrin_setting(KORRIN_DEBUG_PROPERTY_MASK 0x17
  "Debug property mask: 0x01 assertions, 0x02 print, 0x10 trap, 0x20 loop on an assertion")
korrin_setting(KORRIN_PRINT_LEVEL_MASK 0x803805C6 "Print level mask")
korrin_setting(KORRIN_FIXED_PRINT_LEVEL_MASK 0xFFFFFFFF "Fixed print level mask")

# NAME's value as a hexadecimal literal in KORRIN_SETTING_<NAME>; a configure error naming the
# setting when it is no number, out of MIN..MAX, or not a multiple of ALIGN.
function(korrin_setting_number NAME VALUE MIN MAX ALIGN)
  string(STRIP "${VALUE}" value)
  if(value MATCHES "^0[xX]0*([0-9A-Fa-f]+)$")
    string(LENGTH "${CMAKE_MATCH_1}" digits)
    if(digits GREATER 15)
      set(value "")
    endif()
  elseif(value MATCHES "^[0-9]+$")
    string(LENGTH "${value}" digits)
    if(digits GREATER 18)
      set(value "")
    endif()
  else()
    set(value "")
  endif()
  if(value STREQUAL "")
    message(FATAL_ERROR "${NAME}=${VALUE}: not a number (decimal, or hexadecimal with 0x), or "
      "far too large")
  endif()
  math(EXPR number "${value}")
  math(EXPR min "${MIN}")
  math(EXPR max "${MAX}")
  math(EXPR align "${ALIGN}")
  math(EXPR max_hex "${MAX}" OUTPUT_FORMAT HEXADECIMAL)
  string(TOUPPER "${max_hex}" max_hex)
  string(REPLACE "0X" "0x" max_hex "${max_hex}")
  if(number LESS min OR number GREATER max)
    message(FATAL_ERROR "${NAME}=${VALUE}: out of range, ${MIN} to ${max_hex}")
  endif()
  math(EXPR rest "${number} % ${align}")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "${NAME}=${VALUE}: not aligned to ${ALIGN}")
  endif()
  math(EXPR hex "${number}" OUTPUT_FORMAT HEXADECIMAL)
  string(TOUPPER "${hex}" hex)
  string(REPLACE "0X" "0x" hex "${hex}")
  set(KORRIN_SETTING_${NAME} "${hex}" PARENT_SCOPE)
endfunction()

# A switch: 1 or 0; anything but CMake's plain true and false words is an error naming it.
function(korrin_setting_switch NAME VALUE)
  string(TOUPPER "${VALUE}" value)
  if(value MATCHES "^(1|ON|TRUE|YES|Y)$")
    set(KORRIN_SETTING_${NAME} 1 PARENT_SCOPE)
  elseif(value MATCHES "^(0|OFF|FALSE|NO|N)$")
    set(KORRIN_SETTING_${NAME} 0 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${NAME}=${VALUE}: not a switch (ON or OFF, 1 or 0)")
  endif()
endfunction()

# Addresses. The configuration space of bus 0 is 1 MiB, decoded from the base's upper bits; a
# physical address has at most 52 bits. The UART's eight ports and the ACPI block's fit below
# 0x10000.
korrin_setting_number(KORRIN_PCI_EXPRESS_BASE "${KORRIN_PCI_EXPRESS_BASE}" 0 0xFFFFFFFF00000
  0x100000)
if(NOT KORRIN_SETTING_KORRIN_PCI_EXPRESS_BASE STREQUAL "0xE0000000")
  message(WARNING "KORRIN_PCI_EXPRESS_BASE=${KORRIN_PCI_EXPRESS_BASE}: the message-bus mailbox "
    "stays at 0xE00000D0 to 0xE00000D8, under the default base, so this build's mailbox commands "
    "miss the host bridge and program nothing")
endif()
korrin_setting_number(KORRIN_ACPI_IO_BASE "${KORRIN_ACPI_IO_BASE}" 0 0xFF80 0x80)
korrin_setting_number(KORRIN_SERIAL_PORT_BASE "${KORRIN_SERIAL_PORT_BASE}" 0 0xFFF8 8)
if("${KORRIN_UART_INIT_BASE}" STREQUAL "")
  set(KORRIN_SETTING_KORRIN_UART_INIT_BASE ${KORRIN_SETTING_KORRIN_SERIAL_PORT_BASE})
else()
  korrin_setting_number(KORRIN_UART_INIT_BASE "${KORRIN_UART_INIT_BASE}" 0 0xFFF8 8)
  if(NOT KORRIN_SETTING_KORRIN_UART_INIT_BASE STREQUAL KORRIN_SETTING_KORRIN_SERIAL_PORT_BASE)
    message(WARNING "KORRIN_UART_INIT_BASE=${KORRIN_UART_INIT_BASE} differs from "
      "KORRIN_SERIAL_PORT_BASE=${KORRIN_SERIAL_PORT_BASE}: the text goes to a UART this build "
      "does not set up")
  endif()
endif()

# The line: the divisor 115200 / baud must be whole and fit the divisor latch's 16 bits.
korrin_setting_number(KORRIN_UART_INIT_BAUD "${KORRIN_UART_INIT_BAUD}" 2 115200 1)
math(EXPR rest "115200 % ${KORRIN_SETTING_KORRIN_UART_INIT_BAUD}")
if(NOT rest EQUAL 0)
  message(FATAL_ERROR "KORRIN_UART_INIT_BAUD=${KORRIN_UART_INIT_BAUD}: 115200 is not a whole "
    "multiple of it, so no divisor gives that rate")
endif()
korrin_setting_number(KORRIN_UART_INIT_DATA_BITS "${KORRIN_UART_INIT_DATA_BITS}" 5 8 1)
korrin_setting_number(KORRIN_UART_INIT_STOP_FIELD "${KORRIN_UART_INIT_STOP_FIELD}" 0 1 1)
korrin_setting_number(KORRIN_UART_INIT_PARITY "${KORRIN_UART_INIT_PARITY}" 0 7 1)
korrin_setting_number(KORRIN_UART_INIT_BREAK "${KORRIN_UART_INIT_BREAK}" 0 1 1)

korrin_setting_number(KORRIN_USB_CONTROLLER_BUS "${KORRIN_USB_CONTROLLER_BUS}" 0 255 1)
korrin_setting_number(KORRIN_USB_CONTROLLER_DEVICE "${KORRIN_USB_CONTROLLER_DEVICE}" 0 31 1)
korrin_setting_number(KORRIN_USB_CONTROLLER_FUNCTION "${KORRIN_USB_CONTROLLER_FUNCTION}" 0 7 1)
korrin_setting_number(KORRIN_MINIMUM_FIRMWARE_REVISION "${KORRIN_MINIMUM_FIRMWARE_REVISION}" 0
  0xFFFFFFFF 1)

korrin_setting_switch(KORRIN_SERIAL_CONSOLE_OUTPUT "${KORRIN_SERIAL_CONSOLE_OUTPUT}")
korrin_setting_switch(KORRIN_USB_DEBUG_OUTPUT "${KORRIN_USB_DEBUG_OUTPUT}")
korrin_setting_number(KORRIN_DEBUG_PROPERTY_MASK "${KORRIN_DEBUG_PROPERTY_MASK}" 0 0xFF 1)
korrin_setting_number(KORRIN_PRINT_LEVEL_MASK "${KORRIN_PRINT_LEVEL_MASK}" 0 0xFFFFFFFF 1)
korrin_setting_number(KORRIN_FIXED_PRINT_LEVEL_MASK "${KORRIN_FIXED_PRINT_LEVEL_MASK}" 0
  0xFFFFFFFF 1)

# True when every setting has its default: the tests that state the default board's addresses
# skip, saying so, otherwise. Defaults are taken through the same checks, into KORRIN_SETTING_D_*,
# so a default spelled otherwise (115200 or 0x1C200) is still the default. The answer for each
# group, in KORRIN_DEFAULT_PLATFORM_SETTINGS and KORRIN_DEFAULT_OUTPUT_SETTINGS, and for both.
set(KORRIN_DEFAULT_PLATFORM_SETTINGS ON)
set(KORRIN_DEFAULT_OUTPUT_SETTINGS ON)
foreach(name ${KORRIN_BUILD_SETTINGS})
  set(default "${KORRIN_DEFAULT_${name}}")
  if(name STREQUAL "KORRIN_UART_INIT_BASE")
    set(default "${KORRIN_DEFAULT_KORRIN_SERIAL_PORT_BASE}")
  endif()
  if(default MATCHES "^(ON|OFF)$")
    korrin_setting_switch(D_${name} "${default}")
  else()
    korrin_setting_number(D_${name} "${default}" 0 0xFFFFFFFFFFFFF 1)
  endif()
  if(NOT KORRIN_SETTING_${name} STREQUAL KORRIN_SETTING_D_${name})
    list(FIND KORRIN_PLATFORM_SETTINGS ${name} platform)
    if(platform EQUAL -1)
      set(KORRIN_DEFAULT_OUTPUT_SETTINGS OFF)
    else()
      set(KORRIN_DEFAULT_PLATFORM_SETTINGS OFF)
    endif()
    message(STATUS "build setting ${name}=${KORRIN_SETTING_${name}} (not the default)")
  endif()
endforeach()
if(KORRIN_DEFAULT_PLATFORM_SETTINGS AND KORRIN_DEFAULT_OUTPUT_SETTINGS)
  set(KORRIN_DEFAULT_SETTINGS ON)
else()
  set(KORRIN_DEFAULT_SETTINGS OFF)
endif()

# The definitions of NAMES, each NAME=VALUE in ARGN replacing the configured value; an override of
# a setting outside NAMES is an error.
function(korrin_setting_definitions OUT NAMES)
  foreach(name ${${NAMES}})
    set(value_${name} ${KORRIN_SETTING_${name}})
  endforeach()
  foreach(override ${ARGN})
    string(REPLACE "=" ";" parts "${override}")
    list(GET parts 0 name)
    list(GET parts 1 value)
    list(FIND ${NAMES} "${name}" known)
    if(known EQUAL -1)
      message(FATAL_ERROR "${override}: a variant may change only ${${NAMES}}")
    endif()
    set(value_${name} ${value})
  endforeach()
  set(definitions)
  foreach(name ${${NAMES}})
    list(APPEND definitions ${name}=${value_${name}})
  endforeach()
  set(${OUT} ${definitions} PARENT_SCOPE)
endfunction()

korrin_setting_definitions(KORRIN_PLATFORM_DEFINITIONS KORRIN_PLATFORM_SETTINGS)
korrin_setting_definitions(KORRIN_OUTPUT_DEFINITIONS KORRIN_OUTPUT_SETTINGS)

# The same options for a build configured from this one (the image's external project).
set(KORRIN_SETTING_CACHE_ARGS)
foreach(name ${KORRIN_BUILD_SETTINGS})
  list(APPEND KORRIN_SETTING_CACHE_ARGS -D${name}=${${name}})
endforeach()

# Run alone, it says what it concluded, for the configure checks' tests.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  message(STATUS "default settings: platform ${KORRIN_DEFAULT_PLATFORM_SETTINGS}, output "
    "${KORRIN_DEFAULT_OUTPUT_SETTINGS}")
endif()
