# Writes the man page as plain text with Windows line ends, for the Windows package, where no
# man reader is at hand: cmake -DGROFF=... -DSOURCE=cartix.1 -DOUTPUT=cartix.txt -P this file.
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${SOURCE}
                OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not format ${SOURCE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
