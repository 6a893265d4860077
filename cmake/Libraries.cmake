# The third-party libraries, as the targets cartix_divsufsort (libdivsufsort: divsufsort.h with
# the 32-bit divsufsort and divsufsort64.h with the 64-bit divsufsort64) and cartix_pugixml
# (pugixml, the XML parser).
#
# A native build takes Debian's packages (libdivsufsort-dev, libpugixml-dev). A build for
# another system (Windows, the web) has no Debian copy of them for its target and compiles them
# from Debian's source packages, in the same versions, which tools/fetch_libraries.sh fetches
# into CARTIX_LIBRARY_SOURCES. So does a build with libc++ for pugixml: Debian's pugixml is C++
# built with libstdc++, whose classes (the strings, the streams, the exceptions it throws) are
# not those of libc++. libdivsufsort is C and fits every C++ library.
#
# The Windows and web packages carry the compiled copies, and with them the two licenses
# (LICENSE.libdivsufsort, LICENSE.pugixml); the Debian package's copyright file names pugixml,
# which is linked in, while libdivsufsort is a shared library of its own package.

set(CARTIX_LIBRARY_SOURCES ${PROJECT_SOURCE_DIR}/build/sources CACHE PATH
    "The Debian source packages of libdivsufsort and pugixml (tools/fetch_libraries.sh), for \
the builds that compile them")

include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <version>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() {}]] CARTIX_WITH_LIBCXX)
if(CMAKE_CROSSCOMPILING OR CARTIX_WITH_LIBCXX)
    set(CARTIX_PUGIXML_FROM_SOURCE ON)
else()
    set(CARTIX_PUGIXML_FROM_SOURCE OFF)
endif()
set(CARTIX_DIVSUFSORT_FROM_SOURCE ${CMAKE_CROSSCOMPILING})

# The unpacked source package NAME, which must hold FILE; its folder in ${VARIABLE}.
function(cartix_library_source variable name file)
    set(folder ${CARTIX_LIBRARY_SOURCES}/${name})
    if(NOT EXISTS ${folder}/${file})
        message(FATAL_ERROR
                "This build compiles ${name} from its Debian source package, which is not in "
                "CARTIX_LIBRARY_SOURCES (${CARTIX_LIBRARY_SOURCES}): run "
                "tools/fetch_libraries.sh to fetch it, or set CARTIX_LIBRARY_SOURCES to where "
                "it is")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/.cartix-version)
    set(${variable} ${folder} PARENT_SCOPE)
endfunction()

# libdivsufsort
if(CARTIX_DIVSUFSORT_FROM_SOURCE)
    # Built as Debian builds it (with the 64-bit variant), by this list rather than by its own
    # CMake files, which install the library and build example programs. Its headers are made
    # from their templates for a static library and the C99 integer types.
    enable_language(C)
    cartix_library_source(divsufsort_dir libdivsufsort lib/divsufsort.c)
    file(READ ${divsufsort_dir}/VERSION PROJECT_VERSION_FULL)
    string(STRIP "${PROJECT_VERSION_FULL}" PROJECT_VERSION_FULL)
    set(divsufsort_include ${CMAKE_CURRENT_BINARY_DIR}/divsufsort/include)
    set(divsufsort_config ${CMAKE_CURRENT_BINARY_DIR}/divsufsort/config)
    foreach(have INTTYPES_H STDDEF_H STDINT_H STDLIB_H STRING_H)
        set(HAVE_${have} 1)
    endforeach()
    set(INLINE inline)
    configure_file(${divsufsort_dir}/include/config.h.cmake ${divsufsort_config}/config.h)
    set(INCFILE "#include <inttypes.h>")
    set(DIVSUFSORT_IMPORT "")
    set(DIVSUFSORT_EXPORT "")
    set(SAUCHAR_TYPE uint8_t)
    set(SAINT32_TYPE int32_t)
    set(SAINT_PRId PRId32)
    foreach(width 32 64)
        if(width EQUAL 32)
            set(W64BIT "")
        else()
            set(W64BIT 64)
        endif()
        set(SAINDEX_TYPE int${width}_t)
        set(SAINDEX_PRId PRId${width})
        configure_file(${divsufsort_dir}/include/divsufsort.h.cmake
                       ${divsufsort_include}/divsufsort${W64BIT}.h @ONLY)
        add_library(cartix_divsufsort${W64BIT} STATIC
                    ${divsufsort_dir}/lib/divsufsort.c ${divsufsort_dir}/lib/sssort.c
                    ${divsufsort_dir}/lib/trsort.c ${divsufsort_dir}/lib/utils.c)
        target_include_directories(cartix_divsufsort${W64BIT} SYSTEM
                                   PUBLIC ${divsufsort_include}
                                   PRIVATE ${divsufsort_config} ${divsufsort_dir}/include)
        target_compile_definitions(cartix_divsufsort${W64BIT} PRIVATE HAVE_CONFIG_H=1
                                   $<$<EQUAL:${width},64>:BUILD_DIVSUFSORT64>)
    endforeach()
    # One target for both variants, as the native build has it.
    target_link_libraries(cartix_divsufsort INTERFACE cartix_divsufsort64)
    if(CMAKE_CROSSCOMPILING)
        install(FILES ${divsufsort_dir}/COPYING DESTINATION . RENAME LICENSE.libdivsufsort)
    endif()
else()
    find_path(CARTIX_DIVSUFSORT_INCLUDE_DIR divsufsort.h)
    find_path(CARTIX_DIVSUFSORT64_INCLUDE_DIR divsufsort64.h)
    find_library(CARTIX_DIVSUFSORT_LIBRARY divsufsort)
    find_library(CARTIX_DIVSUFSORT64_LIBRARY divsufsort64)
    if(NOT CARTIX_DIVSUFSORT_INCLUDE_DIR OR NOT CARTIX_DIVSUFSORT64_INCLUDE_DIR
       OR NOT CARTIX_DIVSUFSORT_LIBRARY OR NOT CARTIX_DIVSUFSORT64_LIBRARY)
        message(FATAL_ERROR "libdivsufsort (with divsufsort64) not found: install it "
                            "(Debian: libdivsufsort-dev)")
    endif()
    add_library(cartix_divsufsort INTERFACE)
    target_include_directories(cartix_divsufsort SYSTEM INTERFACE
                               ${CARTIX_DIVSUFSORT_INCLUDE_DIR} ${CARTIX_DIVSUFSORT64_INCLUDE_DIR})
    target_link_libraries(cartix_divsufsort INTERFACE ${CARTIX_DIVSUFSORT_LIBRARY}
                                                      ${CARTIX_DIVSUFSORT64_LIBRARY})
endif()

# pugixml
if(CARTIX_PUGIXML_FROM_SOURCE)
    cartix_library_source(pugixml_dir pugixml src/pugixml.cpp)
    add_library(cartix_pugixml STATIC ${pugixml_dir}/src/pugixml.cpp)
    target_include_directories(cartix_pugixml SYSTEM PUBLIC ${pugixml_dir}/src)
    if(CMAKE_CROSSCOMPILING)
        install(FILES ${pugixml_dir}/LICENSE.md DESTINATION . RENAME LICENSE.pugixml)
    endif()
else()
    # Debian's static library: the program carries the C++ runtime within (CMakeLists.txt),
    # and the shared pugixml would load the shared one at every start.
    find_package(pugixml CONFIG)
    if(NOT TARGET pugixml::static)
        message(FATAL_ERROR "pugixml not found: install it (Debian: libpugixml-dev)")
    endif()
    add_library(cartix_pugixml INTERFACE)
    target_link_libraries(cartix_pugixml INTERFACE pugixml::static)
endif()
