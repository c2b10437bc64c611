# Formats the manual page as plain UTF-8 text with CR LF line ends, which
# any Windows editor shows: cmake -DGROFF=... -DIN=kestril.1 -DOUT=kestril.txt -P manual_text.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-cbu ${IN}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
