# Fails when groff (-ww: every warning) or man has anything to say about PAGE.
# Run as: cmake -DPAGE=... -P check_page.cmake
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -ww -z -t -man ${PAGE}
  RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww on ${PAGE}: status ${status}\n${warnings}")
endif()
find_program(MAN man)
if(MAN)
  set(ENV{MANWIDTH} 80)
  execute_process(COMMAND ${MAN} --warnings -l ${PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR rendered STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE}: status ${status}\n${warnings}")
  endif()
endif()
