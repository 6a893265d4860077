# Hardening of the builds that ship, with the flags of Debian's own packages: checked libc calls
# (_FORTIFY_SOURCE, which needs optimisation, so not in Debug builds), stack canaries in
# functions with arrays or address-taken locals, a position-independent executable, and a
# read-only relocation table with every symbol bound at start-up (relro, now).
#
# Fortify level 2 everywhere, and level 3 in the platform files, which make the system calls:
# level 3 also checks calls whose buffer size is known only at run time, such as the file
# layer's reads into the buffers it is given. Elsewhere it would add a run-time check to each of
# the many small copies of console and hex text, whose sizes the code itself fixes (D would run
# 4% more instructions).
#
# The sanitizer and fuzz builds are left as they are: AddressSanitizer checks every access
# itself, and the fortified variants of the libc calls would go around its checks. WebAssembly
# has none of these: its code and stack are out of reach of the program's memory, and its
# linker takes none of the flags.
if(CARTIX_SANITIZE OR CARTIX_FUZZ OR WIN32 OR APPLE OR EMSCRIPTEN)
    set(CARTIX_HARDEN_DEFAULT OFF)
else()
    set(CARTIX_HARDEN_DEFAULT ON)
endif()
option(CARTIX_HARDEN "Build with the hardening flags of Debian's own packages"
       ${CARTIX_HARDEN_DEFAULT})

if(CARTIX_HARDEN)
    # -fPIE on every object, not the -fPIC of a position-independent library, since the static
    # libraries here only ever go into executables. -U before -D: a compiler that defines a
    # fortify level of its own would otherwise warn about the second definition.
    set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    add_compile_options(-fPIE -fstack-protector-strong
                        "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    set_property(SOURCE src/platform/posix/command_line.cpp src/platform/posix/console.cpp
                        src/platform/posix/file.cpp APPEND PROPERTY COMPILE_OPTIONS
                 "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
    add_link_options(-pie LINKER:-z,relro LINKER:-z,now)
    # Probes of large stack frames, and on x86 marked indirect branch targets, where the
    # compiler and the target have them, as in Debian's current builds. (The program is marked
    # for control-flow protection only when the C library's start files are too.)
    include(CheckCXXCompilerFlag)
    foreach(flag -fstack-clash-protection -fcf-protection=full)
        string(MAKE_C_IDENTIFIER "CARTIX_HAS${flag}" supported)
        check_cxx_compiler_flag(${flag} ${supported})
        if(${supported})
            add_compile_options(${flag})
        endif()
    endforeach()
endif()
