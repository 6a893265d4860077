# What an installation carries besides the program, and the fields of the Debian package
# (cpack -G DEB in a configured build directory).
#
# On POSIX systems: the man page compressed with gzip -9n, the bash completion, and in
# share/doc/cartix the copyright file in Debian's machine-readable format (made from LICENSE at
# configure time) and the Debian changelog (made from CHANGELOG.md at build time), with the
# package's lintian override. On Windows: the sample files and the program's version resource
# (the rest of the Windows folder is laid out in CMakeLists.txt).

string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "CARTIX works on Game Boy cartridge images, bare or in the 512-byte Smart Card\n"
    "copier form. It shows what the cartridge header of an image says (title,\n"
    "cartridge configuration, ROM and RAM size, licensee, version, checksums),\n"
    "checks and repairs the header's complement and global checksums, strips or\n"
    "adds the copier header, applies IPS, BPS and UPS patches in place, creates BPS\n"
    "and IPS patches, writes the ROM as an Intel HEX file, and verifies a dump\n"
    "against a built-in table of known cartridges or a DAT file.\n"
    "\n"
    "Each run does the one job named by a command letter and changes only the file\n"
    "it is asked to change.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

# The copyright line of LICENSE, for the Debian copyright file and the Windows version resource.
file(READ LICENSE CARTIX_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
if(NOT CARTIX_LICENSE MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" before its text")
endif()
set(CARTIX_COPYRIGHT ${CMAKE_MATCH_1})
set(CARTIX_LICENSE_BODY "${CMAKE_MATCH_2}")

if(WIN32)
    # The sample files of the example session, beside the program, and the version resource
    # of cartix.exe (product name, version, description), compiled by windres.
    install(FILES ${CARTIX_SAMPLES} DESTINATION .)
    enable_language(RC)
    string(REGEX REPLACE "^[0-9]+ " "" CARTIX_COPYRIGHT_HOLDER "${CARTIX_COPYRIGHT}")
    set(CARTIX_RESOURCE_DESCRIPTION "CARTIX - ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
    configure_file(packaging/windows/cartix.rc.in ${CMAKE_CURRENT_BINARY_DIR}/cartix.rc @ONLY)
    target_sources(cartix PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/cartix.rc)
    return()
endif()
# The web edition's package is its site folder (web/CMakeLists.txt).
if(EMSCRIPTEN)
    return()
endif()

find_program(CARTIX_GZIP gzip REQUIRED)
find_program(CARTIX_AWK NAMES mawk gawk awk REQUIRED)
set(CARTIX_DOC_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(CARTIX_DOC_DIR share/doc/${PROJECT_NAME})

# Strip the notes and the compiler's version comment as well when installing stripped (cpack,
# or cmake --install --strip): a plain strip keeps them.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:cartix>\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()")

add_custom_command(
    OUTPUT ${CARTIX_DOC_BUILD_DIR}/cartix.1.gz
    COMMAND ${CMAKE_COMMAND} -DGZIP=${CARTIX_GZIP} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/man/cartix.1
            -DOUTPUT=${CARTIX_DOC_BUILD_DIR}/cartix.1.gz -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Gzip.cmake
    DEPENDS man/cartix.1 cmake/Gzip.cmake
    COMMENT "Compressing the man page"
    VERBATIM)
add_custom_command(
    OUTPUT ${CARTIX_DOC_BUILD_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DGZIP=${CARTIX_GZIP} -DAWK=${CARTIX_AWK}
            -DCHANGELOG_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog.awk
            -DPACKAGE=${CPACK_PACKAGE_NAME} -DVERSION=${PROJECT_VERSION}
            -DMAINTAINER=${CPACK_PACKAGE_CONTACT} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${CARTIX_DOC_BUILD_DIR}/changelog.gz -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Gzip.cmake
    DEPENDS CHANGELOG.md packaging/debian/changelog.awk cmake/Gzip.cmake
    COMMENT "Making the Debian changelog from CHANGELOG.md"
    VERBATIM)
add_custom_target(cartix_docs ALL DEPENDS ${CARTIX_DOC_BUILD_DIR}/cartix.1.gz
                                          ${CARTIX_DOC_BUILD_DIR}/changelog.gz)

# The copyright file: the copyright line and the license text of LICENSE, the text indented by
# one blank and each empty line written as " .".
string(STRIP "${CARTIX_LICENSE_BODY}" CARTIX_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" CARTIX_LICENSE_TEXT "${CARTIX_LICENSE_TEXT}")
string(REPLACE "\n" "\n " CARTIX_LICENSE_TEXT " ${CARTIX_LICENSE_TEXT}")
configure_file(packaging/debian/copyright.in ${CARTIX_DOC_BUILD_DIR}/copyright @ONLY)

install(FILES ${CARTIX_DOC_BUILD_DIR}/cartix.1.gz DESTINATION share/man/man1)
install(FILES ${CARTIX_DOC_BUILD_DIR}/copyright ${CARTIX_DOC_BUILD_DIR}/changelog.gz
        DESTINATION ${CARTIX_DOC_DIR})
install(FILES completion/cartix.bash DESTINATION share/bash-completion/completions
        RENAME cartix)
# The completion is loaded by the bash-completion package's framework.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
install(FILES packaging/debian/lintian-overrides DESTINATION share/lintian/overrides
        RENAME cartix)

if(CARTIX_TESTS)
    find_program(CARTIX_BASH bash REQUIRED)
    add_test(NAME bash_completion
             COMMAND ${CARTIX_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/completion/completion_test.sh
                     ${CMAKE_CURRENT_SOURCE_DIR}/completion/cartix.bash)
endif()
