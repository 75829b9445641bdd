# The real UEFI images, built with cmake/X64Uefi.toolchain.cmake: the driver Korrin.efi from the
# same sources as the hosted build plus the CPU seam, and the loader application the boot test
# puts on the ESP as EFI/BOOT/BOOTX64.EFI.
if(NOT KORRIN_UEFI_TARGET)
  message(FATAL_ERROR "KORRIN_IMAGE needs -DCMAKE_TOOLCHAIN_FILE=cmake/X64Uefi.toolchain.cmake")
endif()

# The generic platform leaves header dependencies out; without them a changed header rebuilds
# nothing.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_CXX_DEPFILE_FORMAT gcc)

file(GLOB KORRIN_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/Platform/X64/*.cpp)

# Relocatable on purpose (never /fixed): firmware places the image wherever it has memory.
# /Brepro: no link time in the headers, so the same sources give the same image.
# Built for protected loading: every section starts on a 4 KiB page of its own (the linker's
# section alignment), so firmware that protects images maps code read and execute, data read and
# write and the rest read-only, and no page holds both code and writable data; /nxcompat says so,
# and it is true. In the file, sections are aligned to 32 bytes, the smallest UEFI loaders take.
# Size: every function and object in its own section, so /opt:ref drops what nothing calls (the
# USB port in an image without USB output, unused helpers) and /opt:icf folds identical code.
# Link-time optimisation inlines the seam's one-instruction functions into their callers across
# files: a smaller image (Korrin.efi 9,984 bytes against 10,720) that the emulator also runs in
# fewer blocks. The map shows what is left.
# -Oz here as well as in the toolchain: a build tree configured before keeps its cached flags.
set(KORRIN_IMAGE_SIZE_OPTIONS -Oz -flto -ffunction-sections -fdata-sections)
set(KORRIN_IMAGE_SIZE_LINK_FLAGS "/opt:ref,icf /filealign:32 /nxcompat")
function(korrin_uefi_image NAME SUBSYSTEM ENTRY WARNINGS)
  add_executable(${NAME} ${ARGN})
  target_link_libraries(${NAME} PRIVATE ${WARNINGS})
  target_compile_options(${NAME} PRIVATE ${KORRIN_IMAGE_SIZE_OPTIONS})
  target_include_directories(${NAME} PRIVATE ${KORRIN_DRIVER_INCLUDES})
  set_target_properties(${NAME} PROPERTIES SUFFIX .efi
    LINK_FLAGS "/subsystem:${SUBSYSTEM} /entry:${ENTRY} /dynamicbase ${KORRIN_IMAGE_SIZE_LINK_FLAGS} /Brepro /map:${NAME}.map")
endfunction()

# A driver image with the configured settings, output settings overridden as NAME=VALUE in ARGN,
# as the hosted variants are. The settings record stays although no code reads it.
function(korrin_driver_image NAME)
  korrin_setting_definitions(output KORRIN_OUTPUT_SETTINGS ${ARGN})
  korrin_uefi_image(${NAME} efi_boot_service_driver KorrinImageEntry korrin_driver_warnings
    ${KORRIN_DRIVER_SOURCES} ${KORRIN_PLATFORM_SOURCES})
  target_compile_definitions(${NAME} PRIVATE ${KORRIN_PLATFORM_DEFINITIONS} ${output})
  set_property(TARGET ${NAME} APPEND_STRING PROPERTY LINK_FLAGS " /include:KorrinBuildSettings")
endfunction()

korrin_driver_image(Korrin)
# The same driver with its USB debug-port output on: the only image that carries the USB code.
korrin_driver_image(KorrinUsb KORRIN_USB_DEBUG_OUTPUT=1)
# What ships: no debug print, no assertions, the same tables.
korrin_driver_image(KorrinProduction KORRIN_DEBUG_PROPERTY_MASK=0x00)

# The loader is test code; it borrows the seam for its own COM1 markers and the debug-exit port.
file(GLOB KORRIN_LOADER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/qemu/*.cpp)
if(KORRIN_LOADER_SOURCES)
  korrin_uefi_image(KorrinLoader efi_application LoaderEntry korrin_warnings
    ${KORRIN_LOADER_SOURCES} ${KORRIN_PLATFORM_SOURCES})
endif()
