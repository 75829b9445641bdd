# One test binary per driver variant; each test file lives in the folder of the variant it needs.
# The tests follow the platform settings; the output settings they take as the default build's
# (each variant's tests are in its own binary).
if(NOT KORRIN_DEFAULT_OUTPUT_SETTINGS)
  message(WARNING "The output settings differ from the defaults: the tests of korrin-tests expect "
    "the default build's text and trap, and will fail where these settings change them")
endif()
find_package(GTest REQUIRED)
include(GoogleTest)

function(korrin_test_binary NAME DRIVER)
  file(GLOB SOURCES CONFIGURE_DEPENDS ${ARGN})
  if(NOT SOURCES)
    return()
  endif()
  add_executable(${NAME} ${SOURCES})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${NAME} PRIVATE ${DRIVER} korrin_tool_cli GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60)
endfunction()

korrin_test_binary(korrin-tests korrin_driver
  ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp ${CMAKE_SOURCE_DIR}/tests/scenarios/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/reference/*.cpp ${CMAKE_SOURCE_DIR}/tests/tools/*.cpp)
korrin_test_binary(korrin-tests-usb korrin_driver_usb ${CMAKE_SOURCE_DIR}/tests/usb/*.cpp)
# The USB build's tests compare the two tools as users run them.
if(TARGET korrin-tests-usb AND TARGET korrin-sim AND TARGET korrin-sim-usb)
  add_dependencies(korrin-tests-usb korrin-sim korrin-sim-usb)
  target_compile_definitions(korrin-tests-usb PRIVATE
    KORRIN_SIM_PATH="$<TARGET_FILE:korrin-sim>" KORRIN_SIM_USB_PATH="$<TARGET_FILE:korrin-sim-usb>")
endif()
korrin_test_binary(korrin-tests-usbonly korrin_driver_usbonly ${CMAKE_SOURCE_DIR}/tests/usbonly/*.cpp)
if(TARGET korrin-tests-usbonly AND TARGET korrin-sim)
  add_dependencies(korrin-tests-usbonly korrin-sim)
  target_compile_definitions(korrin-tests-usbonly PRIVATE KORRIN_SIM_PATH="$<TARGET_FILE:korrin-sim>")
endif()
korrin_test_binary(korrin-tests-notrap korrin_driver_notrap ${CMAKE_SOURCE_DIR}/tests/notrap/*.cpp)
# The production build's tests hold it to the debug build's outcomes, printed by a program linked
# with that build.
korrin_test_binary(korrin-tests-production korrin_driver_production
  ${CMAKE_SOURCE_DIR}/tests/production/*.cpp)
if(TARGET korrin-tests-production)
  add_executable(korrin-debug-outcomes ${CMAKE_SOURCE_DIR}/tests/production/reference/PrintOutcomes.cpp)
  target_link_libraries(korrin-debug-outcomes PRIVATE korrin_driver korrin_tool_commands GTest::gtest)
  add_dependencies(korrin-tests-production korrin-debug-outcomes)
  target_compile_definitions(korrin-tests-production PRIVATE
    KORRIN_DEBUG_OUTCOMES_PATH="$<TARGET_FILE:korrin-debug-outcomes>")
endif()
korrin_test_binary(korrin-tests-minrev korrin_driver_minrev ${CMAKE_SOURCE_DIR}/tests/minrev/*.cpp)
korrin_test_binary(korrin-tests-lowbaud korrin_driver_lowbaud ${CMAKE_SOURCE_DIR}/tests/lowbaud/*.cpp)

# The image and its boot under real firmware: once per suite run is enough.
option(KORRIN_IMAGE_TESTS "Build the UEFI image and boot it under OVMF in QEMU" ON)
if(KORRIN_IMAGE_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/qemu/CMakeLists.txt)
  add_subdirectory(tests/qemu)
endif()

# The firmware command's tests hold the build's driver files to what `firmware ffs` makes.
if(TARGET korrin-tests AND TARGET korrin_ffs)
  add_dependencies(korrin-tests korrin_ffs)
  target_compile_definitions(korrin-tests PRIVATE KORRIN_IMAGE_DIR="${CMAKE_BINARY_DIR}/image")
endif()

# The built images held to the hosted build under emulation, one binary per driver variant, as
# far as the images are built here and the emulator is there. Each test records the blocks of the
# images it ran (tests/support/ImageBlocks.h); image.Blocks merges them over the suite once every
# image test has run, and reports them per function.
if(TARGET korrin_image AND KORRIN_IMAGE_EMULATOR)
  set(KORRIN_IMAGE_BLOCKS_DIR ${CMAKE_BINARY_DIR}/image-blocks)
  function(korrin_image_test_binary NAME DRIVER FOLDER)
    file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${FOLDER}/*.cpp)
    add_executable(${NAME} ${SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/ImageBlocks.cpp)
    target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} PRIVATE ${DRIVER} korrin_tool_cli GTest::gtest GTest::gtest_main)
    add_dependencies(${NAME} korrin_image)
    target_compile_definitions(${NAME} PRIVATE KORRIN_IMAGE_DRIVER="${CMAKE_BINARY_DIR}/image/Korrin.efi"
      KORRIN_IMAGE_DRIVER_USB="${CMAKE_BINARY_DIR}/image/KorrinUsb.efi"
      KORRIN_IMAGE_DRIVER_PRODUCTION="${CMAKE_BINARY_DIR}/image/KorrinProduction.efi"
      KORRIN_IMAGE_BLOCKS_DIR="${KORRIN_IMAGE_BLOCKS_DIR}")
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS image-blocks FIXTURES_REQUIRED image-blocks)
  endfunction()
  korrin_image_test_binary(korrin-tests-image korrin_driver image)
  korrin_image_test_binary(korrin-tests-image-usb korrin_driver_usb imageusb)
  # The production image, against the hosted production build.
  korrin_image_test_binary(korrin-tests-image-production korrin_driver_production imageproduction)

  # The run limit on a loaded machine: eight runs at once of boots that once depended on the load.
  add_test(NAME image.RunLimitUnderLoad
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/image/RunLimitUnderLoad.py
      --tool $<TARGET_FILE:korrin-sim-usb> --image ${CMAKE_BINARY_DIR}/image/KorrinUsb.efi
      --records ${KORRIN_IMAGE_BLOCKS_DIR} --record-name image.RunLimitUnderLoad)
  set_tests_properties(image.RunLimitUnderLoad PROPERTIES LABELS image-blocks
    FIXTURES_REQUIRED image-blocks TIMEOUT 900 PROCESSORS 4)

  add_test(NAME image.Blocks.Reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORRIN_IMAGE_BLOCKS_DIR})
  set_tests_properties(image.Blocks.Reset PROPERTIES FIXTURES_SETUP image-blocks)
  add_test(NAME image.Blocks
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/image/BlockCoverage.py
      --ctest ${CMAKE_CTEST_COMMAND} --build ${CMAKE_BINARY_DIR} --records ${KORRIN_IMAGE_BLOCKS_DIR}
      --unreached ${CMAKE_SOURCE_DIR}/tests/image/UnreachedBlocks.txt
      ${CMAKE_BINARY_DIR}/image/Korrin.efi ${CMAKE_BINARY_DIR}/image/KorrinUsb.efi
      ${CMAKE_BINARY_DIR}/image/KorrinProduction.efi)
  set_tests_properties(image.Blocks PROPERTIES FIXTURES_CLEANUP image-blocks SKIP_RETURN_CODE 77)
endif()

# Layers point down only: no driver source includes from a layer above its own, the model builds on
# the driver and the tool on the model.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layers.IncludesPointDown
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/layers/CheckIncludeLayers.py
    ${CMAKE_SOURCE_DIR})
set_tests_properties(layers.IncludesPointDown PROPERTIES LABELS any-configuration)

# `korrin-sim qemu` interrupted by each signal, with a stand-in for QEMU: QEMU ended, the scratch
# folder removed.
if(TARGET korrin-sim AND LibLZMA_FOUND)
  add_test(NAME qemu.RunInterrupted
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/qemu/QemuSignalsTest.py
      --sim $<TARGET_FILE:korrin-sim> --work ${CMAKE_BINARY_DIR}/tests/qemu-signals)
  set_tests_properties(qemu.RunInterrupted PROPERTIES TIMEOUT 300)
endif()

# The build settings: a value that cannot work is a configure error naming it, and every tool and
# image carries the settings it was configured with (the images' are checked in tests/qemu). The
# checks run alone, whatever this build's settings, so a build with other settings leaves them
# out (label any-configuration).
function(korrin_settings_case NAME SETTINGS EXPECT)
  add_test(NAME settings.${NAME}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DSETTINGS=${SETTINGS}"
      "-DEXPECT=${EXPECT}" ${ARGN} -P ${CMAKE_SOURCE_DIR}/tests/settings/ExpectConfigure.cmake)
  set_tests_properties(settings.${NAME} PROPERTIES LABELS any-configuration)
endfunction()
korrin_settings_case(SerialPortBaseTaken KORRIN_SERIAL_PORT_BASE=0x2F8 "")
korrin_settings_case(SerialPortBaseMisaligned KORRIN_SERIAL_PORT_BASE=0x3F9 "not aligned to 8")
korrin_settings_case(SerialPortBaseAboveThePorts KORRIN_SERIAL_PORT_BASE=0x10000 "out of range")
korrin_settings_case(UartInitBaseMisaligned KORRIN_UART_INIT_BASE=0x2FC "not aligned to 8")
korrin_settings_case(UartInitBaseAboveThePorts KORRIN_UART_INIT_BASE=0x10000 "out of range")
korrin_settings_case(AcpiIoBaseMisaligned KORRIN_ACPI_IO_BASE=0x440 "not aligned to 0x80")
korrin_settings_case(AcpiIoBaseAboveThePorts KORRIN_ACPI_IO_BASE=0x10000 "out of range")
korrin_settings_case(PciExpressBaseMisaligned KORRIN_PCI_EXPRESS_BASE=0xE0080000
  "not aligned to 0x100000")
korrin_settings_case(PciExpressBaseNoPhysicalAddress KORRIN_PCI_EXPRESS_BASE=0x10000000000000
  "out of range")
korrin_settings_case(BaudTaken KORRIN_UART_INIT_BAUD=9600 "")
korrin_settings_case(BaudWithoutAWholeDivisor KORRIN_UART_INIT_BAUD=100000
  "115200 is not a whole multiple")
korrin_settings_case(BaudBelowTwo KORRIN_UART_INIT_BAUD=1 "out of range")
korrin_settings_case(BaudAboveTheClock KORRIN_UART_INIT_BAUD=115201 "out of range")
korrin_settings_case(DataBitsBelowFive KORRIN_UART_INIT_DATA_BITS=4 "out of range")
korrin_settings_case(DataBitsAboveEight KORRIN_UART_INIT_DATA_BITS=9 "out of range")
korrin_settings_case(StopFieldAboveOne KORRIN_UART_INIT_STOP_FIELD=2 "out of range")
korrin_settings_case(ParityAboveSeven KORRIN_UART_INIT_PARITY=8 "out of range")
korrin_settings_case(BreakAboveOne KORRIN_UART_INIT_BREAK=2 "out of range")
korrin_settings_case(UsbBusAbove255 KORRIN_USB_CONTROLLER_BUS=256 "out of range")
korrin_settings_case(UsbDeviceAbove31 KORRIN_USB_CONTROLLER_DEVICE=32 "out of range")
korrin_settings_case(UsbFunctionAbove7 KORRIN_USB_CONTROLLER_FUNCTION=8 "out of range")
korrin_settings_case(MinimumRevisionAbove32Bits KORRIN_MINIMUM_FIRMWARE_REVISION=0x100000000
  "out of range")
korrin_settings_case(DebugMaskAboveAByte KORRIN_DEBUG_PROPERTY_MASK=0x100 "out of range")
korrin_settings_case(PrintMaskAbove32Bits KORRIN_PRINT_LEVEL_MASK=0x100000000 "out of range")
korrin_settings_case(FixedPrintMaskAbove32Bits KORRIN_FIXED_PRINT_LEVEL_MASK=0x100000000
  "out of range")
korrin_settings_case(PrintMaskNotANumber KORRIN_PRINT_LEVEL_MASK=0x8038G5C6 "not a number")
korrin_settings_case(OutputNotASwitch KORRIN_USB_DEBUG_OUTPUT=maybe "not a switch")
# Each range's last values are taken, at both ends.
korrin_settings_case(EveryLowestValueTaken "KORRIN_PCI_EXPRESS_BASE=0,KORRIN_ACPI_IO_BASE=0,\
KORRIN_SERIAL_PORT_BASE=0,KORRIN_UART_INIT_BASE=0,KORRIN_UART_INIT_BAUD=2,\
KORRIN_UART_INIT_DATA_BITS=5,KORRIN_UART_INIT_STOP_FIELD=0,KORRIN_UART_INIT_PARITY=0,\
KORRIN_UART_INIT_BREAK=0,KORRIN_USB_CONTROLLER_BUS=0,KORRIN_USB_CONTROLLER_DEVICE=0,\
KORRIN_USB_CONTROLLER_FUNCTION=0,KORRIN_MINIMUM_FIRMWARE_REVISION=0,\
KORRIN_DEBUG_PROPERTY_MASK=0,KORRIN_PRINT_LEVEL_MASK=0,KORRIN_FIXED_PRINT_LEVEL_MASK=0" "")
korrin_settings_case(EveryHighestValueTaken "KORRIN_PCI_EXPRESS_BASE=0xFFFFFFFF00000,\
KORRIN_ACPI_IO_BASE=0xFF80,KORRIN_SERIAL_PORT_BASE=0xFFF8,KORRIN_UART_INIT_BASE=0xFFF8,\
KORRIN_UART_INIT_BAUD=115200,KORRIN_UART_INIT_DATA_BITS=8,KORRIN_UART_INIT_STOP_FIELD=1,\
KORRIN_UART_INIT_PARITY=7,KORRIN_UART_INIT_BREAK=1,KORRIN_USB_CONTROLLER_BUS=255,\
KORRIN_USB_CONTROLLER_DEVICE=31,KORRIN_USB_CONTROLLER_FUNCTION=7,\
KORRIN_MINIMUM_FIRMWARE_REVISION=0xFFFFFFFF,KORRIN_DEBUG_PROPERTY_MASK=0xFF,\
KORRIN_PRINT_LEVEL_MASK=0xFFFFFFFF,KORRIN_FIXED_PRINT_LEVEL_MASK=0xFFFFFFFF" "")
# Whether the platform settings are the defaults, which decides what skips: a default build is
# one, also with its values spelled otherwise; one setting moved is enough to be none.
korrin_settings_case(DefaultsAreTheDefault "" "" -DDEFAULT=ON)
korrin_settings_case(DefaultsSpelledOtherwiseAreTheDefault "KORRIN_UART_INIT_BAUD=0x1C200,\
KORRIN_ACPI_IO_BASE=1024,KORRIN_SERIAL_PORT_BASE=0x03f8,KORRIN_UART_INIT_BASE=1016,\
KORRIN_USB_CONTROLLER_DEVICE=0x1A,KORRIN_PCI_EXPRESS_BASE=3758096384" "" -DDEFAULT=ON)
korrin_settings_case(UartInitBaseApartIsNotTheDefault KORRIN_UART_INIT_BASE=0x2F8 ""
  -DDEFAULT=OFF)

# What each tool's --version reports: the configured settings, its variant's output settings over
# them.
function(korrin_settings_tool TOOL)
  if(TARGET ${TOOL})
    korrin_setting_definitions(output KORRIN_OUTPUT_SETTINGS ${ARGN})
    add_test(NAME settings.Tool.${TOOL}
      COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/settings/CheckSettings.py
        --tool $<TARGET_FILE:${TOOL}> --expect ${KORRIN_PLATFORM_DEFINITIONS} ${output})
  endif()
endfunction()
korrin_settings_tool(korrin-sim)
korrin_settings_tool(korrin-sim-usb KORRIN_USB_DEBUG_OUTPUT=1)
korrin_settings_tool(korrin-sim-production KORRIN_DEBUG_PROPERTY_MASK=0x00)

# The same cases through the tools as users run them, every 32nd: the production tool against the
# debug one. A built image is held to the debug build the same way, with --candidate naming the
# tool that runs it.
if(TARGET korrin-debug-outcomes AND TARGET korrin-sim AND TARGET korrin-sim-production)
  add_test(NAME production.ToolHeldToDebug
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/production/HeldToDebug.py
      --cases $<TARGET_FILE:korrin-debug-outcomes> --debug $<TARGET_FILE:korrin-sim>
      --candidate $<TARGET_FILE:korrin-sim-production> --every 32)
endif()

# The tools' tests read the tables' transcription and decode the map's PNG rendering; the output
# rules are held on the tool as users run it.
if(TARGET korrin-tests AND TARGET korrin-sim)
  add_dependencies(korrin-tests korrin-sim)
  target_compile_definitions(korrin-tests PRIVATE KORRIN_SIM_PATH="$<TARGET_FILE:korrin-sim>")
endif()
if(TARGET korrin-tests)
  find_package(ZLIB REQUIRED)
  target_link_libraries(korrin-tests PRIVATE ZLIB::ZLIB)
  target_compile_definitions(korrin-tests PRIVATE KORRIN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  # What the configure step concluded, which the tests' own answer must agree with.
  if(KORRIN_DEFAULT_PLATFORM_SETTINGS)
    target_compile_definitions(korrin-tests PRIVATE KORRIN_CONFIGURED_DEFAULT_PLATFORM=1)
  else()
    target_compile_definitions(korrin-tests PRIVATE KORRIN_CONFIGURED_DEFAULT_PLATFORM=0)
  endif()
endif()

# Mistakes the driver's types turn into build errors: each case must fail to compile, for its own
# reason; the control case must compile. A settings case compiles the settings header with one
# definition replaced (NAME=VALUE) by one the configure step refuses: each of the header's checks
# must stop it with the message that names the setting.
string(REPLACE ";" "," KORRIN_COMPILE_CASE_DEFINITIONS
  "${KORRIN_PLATFORM_DEFINITIONS};${KORRIN_OUTPUT_DEFINITIONS}")
function(korrin_compile_case NAME SOURCE CASE SETTING EXPECT)
  add_test(NAME compile.${NAME}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DROOT=${CMAKE_SOURCE_DIR}
      -DDEFINITIONS=${KORRIN_COMPILE_CASE_DEFINITIONS}
      -DSOURCE=${CMAKE_SOURCE_DIR}/tests/compile/${SOURCE} -DCASE=${CASE} -DSETTING=${SETTING}
      "-DEXPECT=${EXPECT}" -P ${CMAKE_SOURCE_DIR}/tests/compile/ExpectCompileError.cmake)
  set_tests_properties(compile.${NAME} PROPERTIES LABELS any-configuration)
endfunction()
function(korrin_misuse_case NAME CASE EXPECT)
  korrin_compile_case(${NAME} MisuseCases.cpp "${CASE}" "" "${EXPECT}")
endfunction()
function(korrin_settings_compile_case NAME SETTING EXPECT)
  korrin_compile_case(Settings.${NAME} SettingsCases.cpp "" "${SETTING}" "${EXPECT}")
endfunction()
korrin_misuse_case(Control "" "")
korrin_misuse_case(ConstantTooWideForItsField CONSTANT_TOO_WIDE "too wide for the field")
korrin_misuse_case(FieldPastItsRegister FIELD_PAST_REGISTER "a field fits in its register")
korrin_misuse_case(FieldHighBitBelowLowBit HIGH_BELOW_LOW "high bit is at or above its low bit")
korrin_misuse_case(StringDirectiveForAnInteger FORMAT_STRING_FOR_INTEGER
  "FormatDirectiveDoesNotMatchArgument")

korrin_settings_compile_case(Control "" "")
korrin_settings_compile_case(PciExpressBaseMisaligned KORRIN_PCI_EXPRESS_BASE=0xE0080000
  "KORRIN_PCI_EXPRESS_BASE: 1 MiB aligned, below 2^52")
korrin_settings_compile_case(PciExpressBaseNoPhysicalAddress
  KORRIN_PCI_EXPRESS_BASE=0x10000000000000 "KORRIN_PCI_EXPRESS_BASE: 1 MiB aligned, below 2^52")
# 8-byte aligned but not 128: the bits the LPC bridge drops.
korrin_settings_compile_case(AcpiIoBaseMisaligned KORRIN_ACPI_IO_BASE=0x408
  "KORRIN_ACPI_IO_BASE: 128-byte aligned port")
korrin_settings_compile_case(AcpiIoBaseAboveThePorts KORRIN_ACPI_IO_BASE=0x10000
  "KORRIN_ACPI_IO_BASE: 128-byte aligned port")
korrin_settings_compile_case(SerialPortBaseMisaligned KORRIN_SERIAL_PORT_BASE=0x3FC
  "KORRIN_SERIAL_PORT_BASE: 8-byte aligned port")
korrin_settings_compile_case(SerialPortBaseAboveThePorts KORRIN_SERIAL_PORT_BASE=0x10000
  "KORRIN_SERIAL_PORT_BASE: 8-byte aligned port")
korrin_settings_compile_case(UartInitBaseMisaligned KORRIN_UART_INIT_BASE=0x2FC
  "KORRIN_UART_INIT_BASE: 8-byte aligned port")
korrin_settings_compile_case(UartInitBaseAboveThePorts KORRIN_UART_INIT_BASE=0x10000
  "KORRIN_UART_INIT_BASE: 8-byte aligned port")
korrin_settings_compile_case(BaudBelowTwo KORRIN_UART_INIT_BAUD=1
  "KORRIN_UART_INIT_BAUD: 115200 over a whole 16-bit divisor")
korrin_settings_compile_case(BaudAboveTheClock KORRIN_UART_INIT_BAUD=115201
  "KORRIN_UART_INIT_BAUD: 115200 over a whole 16-bit divisor")
korrin_settings_compile_case(BaudWithoutAWholeDivisor KORRIN_UART_INIT_BAUD=100000
  "KORRIN_UART_INIT_BAUD: 115200 over a whole 16-bit divisor")
korrin_settings_compile_case(DataBitsBelowFive KORRIN_UART_INIT_DATA_BITS=4
  "KORRIN_UART_INIT_DATA_BITS: 5 to 8 data bits")
korrin_settings_compile_case(DataBitsAboveEight KORRIN_UART_INIT_DATA_BITS=9
  "KORRIN_UART_INIT_DATA_BITS: 5 to 8 data bits")
korrin_settings_compile_case(StopFieldAboveOne KORRIN_UART_INIT_STOP_FIELD=2
  "KORRIN_UART_INIT_STOP_FIELD: a one-bit field")
korrin_settings_compile_case(ParityAboveSeven KORRIN_UART_INIT_PARITY=8
  "KORRIN_UART_INIT_PARITY: a three-bit field")
korrin_settings_compile_case(BreakAboveOne KORRIN_UART_INIT_BREAK=2
  "KORRIN_UART_INIT_BREAK: a one-bit field")
korrin_settings_compile_case(UsbBusAbove255 KORRIN_USB_CONTROLLER_BUS=256
  "KORRIN_USB_CONTROLLER_BUS: a PCI bus")
korrin_settings_compile_case(UsbDeviceAbove31 KORRIN_USB_CONTROLLER_DEVICE=32
  "KORRIN_USB_CONTROLLER_DEVICE: a PCI device")
korrin_settings_compile_case(UsbFunctionAbove7 KORRIN_USB_CONTROLLER_FUNCTION=8
  "KORRIN_USB_CONTROLLER_FUNCTION: a PCI function")
korrin_settings_compile_case(MinimumRevisionAbove32Bits
  KORRIN_MINIMUM_FIRMWARE_REVISION=0x100000000
  "KORRIN_MINIMUM_FIRMWARE_REVISION: a 32-bit revision")
korrin_settings_compile_case(SerialOutputNotASwitch KORRIN_SERIAL_CONSOLE_OUTPUT=2
  "KORRIN_SERIAL_CONSOLE_OUTPUT: a switch, 0 or 1")
korrin_settings_compile_case(UsbOutputNotASwitch KORRIN_USB_DEBUG_OUTPUT=2
  "KORRIN_USB_DEBUG_OUTPUT: a switch, 0 or 1")
korrin_settings_compile_case(DebugMaskAboveAByte KORRIN_DEBUG_PROPERTY_MASK=0x100
  "KORRIN_DEBUG_PROPERTY_MASK: one byte")
korrin_settings_compile_case(PrintMaskAbove32Bits KORRIN_PRINT_LEVEL_MASK=0x100000000
  "KORRIN_PRINT_LEVEL_MASK: 32 bits")
korrin_settings_compile_case(FixedPrintMaskAbove32Bits KORRIN_FIXED_PRINT_LEVEL_MASK=0x100000000
  "KORRIN_FIXED_PRINT_LEVEL_MASK: 32 bits")

# Every command the README and docs/ show runs, and prints what they show (one test a document;
# tests/docs/RunExamples.py has the convention). The images and QEMU are there in the default preset
# only.
file(GLOB KORRIN_DOCUMENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
list(REMOVE_ITEM KORRIN_DOCUMENTS ${CMAKE_SOURCE_DIR}/docs/reference.md)
list(PREPEND KORRIN_DOCUMENTS ${CMAKE_SOURCE_DIR}/README.md)
if(TARGET korrin-sim AND TARGET korrin-sim-usb AND TARGET korrin-sim-production)
  set(needs)
  if(TARGET korrin_image AND KORRIN_IMAGE_EMULATOR)
    list(APPEND needs --with image --build ${CMAKE_BINARY_DIR})
    if(TARGET korrin_ffs)
      list(APPEND needs --with qemu)
    endif()
  endif()
  set(examples Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/docs/RunExamples.py
    --top ${CMAKE_SOURCE_DIR} --tool $<TARGET_FILE:korrin-sim> --tool $<TARGET_FILE:korrin-sim-usb>
    --tool $<TARGET_FILE:korrin-sim-production>)
  foreach(document ${KORRIN_DOCUMENTS})
    get_filename_component(name ${document} NAME_WE)
    add_test(NAME docs.Examples.${name}
      COMMAND ${examples} --doc ${document} --work ${CMAKE_BINARY_DIR}/tests/docs ${needs})
    # A document's QEMU boots run one after another; a loaded machine slows each.
    set_tests_properties(docs.Examples.${name} PROPERTIES TIMEOUT 300)
    # What the documents show is the default build's output.
    if(NOT KORRIN_DEFAULT_SETTINGS)
      set_tests_properties(docs.Examples.${name} PROPERTIES DISABLED ON LABELS default-settings)
    endif()
  endforeach()
  # The set-up commands as a newcomer types them, through the top of the tree's wrappers, which
  # configure and build the default preset's folder: there only, and alone, as a rebuild of a tool
  # under a running test would fail it.
  if(CMAKE_BINARY_DIR STREQUAL "${CMAKE_SOURCE_DIR}/build/default")
    set(documents)
    foreach(document ${KORRIN_DOCUMENTS})
      list(APPEND documents --doc ${document})
    endforeach()
    add_test(NAME docs.SetUp
      COMMAND ${examples} ${documents} --setup --work ${CMAKE_BINARY_DIR}/tests/docs-setup)
    set_tests_properties(docs.SetUp PROPERTIES RUN_SERIAL ON)
  endif()
  # The runner itself: each kind of drift it is there to catch.
  add_test(NAME docs.ExampleRunner
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/docs/RunExamplesTest.py)
  # The command reference is the tools' help, generated.
  add_test(NAME docs.Reference
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/reference.py
      --tool $<TARGET_FILE:korrin-sim> --check ${CMAKE_SOURCE_DIR}/docs/reference.md)
endif()
