# Turns one scdoc page into roff (OUT) and a gzipped copy for installing
# (OUT.gz). Run as: cmake -DSCDOC=... -DGZIP=... -DIN=... -DOUT=... -P scdoc.cmake
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
# No hyphenation: file names and paths split at a hyphen read wrongly. The
# page macros switch it back on at .TH, so it goes off again after that line.
file(READ ${OUT} roff)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE ${OUT} "${roff}")
# -n: no name or time stamp in the archive, so the same page gives the same bytes.
execute_process(COMMAND ${GZIP} -9nc INPUT_FILE ${OUT} OUTPUT_FILE ${OUT}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUT}")
endif()
