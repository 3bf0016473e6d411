# Copies a text file with CR LF line ends, the line ends of Windows, for the
# Windows zip (Notepad before Windows 10 shows LF-only text as one line). A
# line that ends in CR LF already stays as it is. Run as:
# cmake -DIN=... -DOUT=... [-DHEAD=...] -P crlf.cmake
# HEAD, when given, is put before the text (for the man pages, a line that
# points to WINDOWS.txt).
file(READ ${IN} text)
if(DEFINED HEAD)
  set(text "${HEAD}\n\n${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
