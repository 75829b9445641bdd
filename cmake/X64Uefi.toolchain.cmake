# Cross build of UEFI images for x86-64: the installed clang emits COFF objects for the Windows
# ABI (the UEFI calling convention), lld-link links them into PE32+ images. No C runtime at all.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(KORRIN_CLANGXX NAMES clang++)
find_program(KORRIN_LLD_LINK NAMES lld-link)
if(NOT KORRIN_CLANGXX OR NOT KORRIN_LLD_LINK)
  message(FATAL_ERROR "The UEFI image needs clang++ and lld-link: apt-get install clang lld")
endif()
set(CMAKE_CXX_COMPILER ${KORRIN_CLANGXX})
set(KORRIN_UEFI_TARGET x86_64-unknown-windows)
set(CMAKE_LINKER ${KORRIN_LLD_LINK})

# There is no runtime to link a test program against; probe the compiler with objects only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No red zone: firmware interrupt handlers run on the same stack. No stack probes: there is no
# __chkstk to call.
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  --target=${KORRIN_UEFI_TARGET} -ffreestanding -fno-exceptions -fno-rtti -mno-red-zone
  -mno-stack-arg-probe -fno-stack-protector -fshort-wchar
  -fno-asynchronous-unwind-tables -fno-unwind-tables)
# Smallest code: the driver's time is the serial line's (about 87 us a byte), so the few hundred
# thousand instructions of a whole boot cost the same at any level.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Oz -g0")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Oz -g0")

# Images are linked by lld-link directly; each target sets its subsystem and entry point.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${KORRIN_LLD_LINK} /nologo /nodefaultlib /machine:x64 <LINK_FLAGS> <OBJECTS> /out:<TARGET>")
