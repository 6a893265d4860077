# Writes OUTPUT compressed with gzip -9n (no name, no time stamp: the same bytes at every build).
# What is compressed is INPUT itself, or with CHANGELOG_SCRIPT the Debian changelog that this awk
# program makes of INPUT for the package PACKAGE, version VERSION, maintained by MAINTAINER.
#
#   cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -P Gzip.cmake
#   cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -DAWK=... -DCHANGELOG_SCRIPT=... -DPACKAGE=...
#         -DVERSION=... -DMAINTAINER=... -P Gzip.cmake
if(CHANGELOG_SCRIPT)
    execute_process(COMMAND ${AWK} -v package=${PACKAGE} -v version=${VERSION}
                            -v maintainer=${MAINTAINER} -f ${CHANGELOG_SCRIPT} ${INPUT}
                    COMMAND ${GZIP} -9n
                    OUTPUT_FILE ${OUTPUT}.part RESULTS_VARIABLE results)
else()
    execute_process(COMMAND ${GZIP} -9n -c INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}.part
                    RESULTS_VARIABLE results)
endif()
foreach(result IN LISTS results)
    if(NOT result EQUAL 0)
        file(REMOVE ${OUTPUT}.part)
        message(FATAL_ERROR "Could not make ${OUTPUT} from ${INPUT}")
    endif()
endforeach()
file(RENAME ${OUTPUT}.part ${OUTPUT})
