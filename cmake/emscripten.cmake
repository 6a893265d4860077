# The web edition's toolchain: the toolchain file of the installed emscripten, wherever
# em-config says emscripten lives (Debian's package, or an SDK of one's own on PATH).
find_program(CARTIX_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${CARTIX_EM_CONFIG} EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE CARTIX_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
include(${CARTIX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# The linker runs emscripten's JavaScript optimiser under node, which needs acorn: the NODE_PATH
# of the first configure step (the web preset sets Debian's) is kept in the cache and given to
# every link, so that a build, or a configure step that a build starts again, needs no preset.
set(CARTIX_NODE_PATH "$ENV{NODE_PATH}" CACHE STRING "NODE_PATH of the linker (where acorn is)")
if(CARTIX_NODE_PATH)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${CARTIX_NODE_PATH})
endif()
