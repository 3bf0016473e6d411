# Turns one scdoc page into plain text, as man shows it 80 columns wide, for
# the Windows zip (Windows has no man). Run as:
# cmake -DSCDOC=... -DGROFF=... -DIN=... -DOUT=... -P man_text.cmake
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.roff RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
# No hyphenation, as in the installed pages; -P-cbou: no escape sequences,
# bold or underlining, so that any editor shows the text as it is.
file(READ ${OUT}.roff roff)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE ${OUT}.roff "${roff}")
execute_process(COMMAND ${GROFF} -man -Tutf8 -rLL=80n -P-cbou ${OUT}.roff OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
file(REMOVE ${OUT}.roff)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}")
endif()
