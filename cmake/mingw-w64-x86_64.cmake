# Cross build of a native 64-bit Windows program with Debian's MinGW-w64 compiler (the POSIX
# thread model, package g++-mingw-w64-x86-64-posix). The programs built here run through wine
# wherever the build runs one: the sample image, test discovery and the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CARTIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CARTIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CARTIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CARTIX_MINGW_PREFIX}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${CARTIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the thread library linked in, so that the .exe needs no DLL
# beyond those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(CARTIX_WINE NAMES wine64 wine REQUIRED)
# With the address space laid out at random, a wine process now and then finds the fixed place
# of its shared user data taken and does not start ("failed to map the shared user data"), and
# a test fails for no fault of its own. Under setarch -R every process gets the same layout, and
# the processes it starts inherit it.
find_program(CARTIX_SETARCH setarch)
if(CARTIX_SETARCH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CARTIX_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R
                                      ${CARTIX_WINE})
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CARTIX_WINE})
endif()
