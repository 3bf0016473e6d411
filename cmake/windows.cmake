# windows.cmake - the Windows branch of the build (included from the top
# CMakeLists.txt when the target system is Windows, after the platform
# library is defined with its Windows face): what only that build needs.

# localtime_r of the mingw-w64 C runtime (localtime_s underneath).
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/clock.cpp PROPERTIES
  COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS)

# The zip for Windows users: the three programs (stripped), INSTALL.txt (how
# to install without an installer and try the examples), WINDOWS.txt (where
# Windows differs from the manual pages), the README, the licence, the docs,
# the man pages as plain text and the bundled examples, in one folder. Its
# text files have CR LF line ends; the help sources keep their own bytes.
# `cmake --build build-windows --target windows_zip` leaves it in the build
# directory.
set(tavrel_zip_name tavrelh-${PROJECT_VERSION}-windows-x86_64)
set(tavrel_zip_dir ${CMAKE_BINARY_DIR}/zip/${tavrel_zip_name})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip)
set(tavrel_zip_programs $<TARGET_FILE:tavrelh1> $<TARGET_FILE:tavrelh2> $<TARGET_FILE:tavrelh>)
set(tavrel_crlf ${PROJECT_SOURCE_DIR}/packaging/windows/crlf.cmake)
# The man pages, rendered on the build machine: scdoc and groff are needed.
find_program(SCDOC_PROGRAM scdoc REQUIRED)
find_program(GROFF_PROGRAM groff REQUIRED)
file(GLOB tavrel_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.scd)
set(tavrel_man_texts)
foreach(page ${tavrel_man_pages})
  get_filename_component(name ${page} NAME)
  # tavrelh.1.scd -> tavrelh.txt; the section stays for the other sections.
  string(REGEX REPLACE "\\.1\\.scd$|\\.scd$" "" base ${name})
  set(text ${CMAKE_BINARY_DIR}/man-text/${base}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man-text
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_PROGRAM} -DGROFF=${GROFF_PROGRAM} -DIN=${page} -DOUT=${text}.lf
            -P ${PROJECT_SOURCE_DIR}/packaging/windows/man_text.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${text}.lf -DOUT=${text}
            "-DHEAD=On Windows, WINDOWS.txt beside the programs says where they differ from this page."
            -P ${tavrel_crlf}
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/packaging/windows/man_text.cmake ${tavrel_crlf}
    COMMENT "Man page ${base}.txt")
  list(APPEND tavrel_man_texts ${text})
endforeach()
# The other text files, each to its place in the zip.
file(GLOB tavrel_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
file(GLOB tavrel_doc_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
set(tavrel_zip_texts
  README.md=${PROJECT_SOURCE_DIR}/README.md
  LICENSE=${PROJECT_SOURCE_DIR}/LICENSE
  INSTALL.txt=${PROJECT_SOURCE_DIR}/packaging/windows/INSTALL.txt
  WINDOWS.txt=${PROJECT_SOURCE_DIR}/packaging/windows/WINDOWS.txt
  examples/README.txt=${PROJECT_SOURCE_DIR}/examples/README)
foreach(doc ${tavrel_docs})
  get_filename_component(name ${doc} NAME)
  list(APPEND tavrel_zip_texts docs/${name}=${doc})
endforeach()
set(tavrel_zip_text_commands)
set(tavrel_zip_text_sources)
foreach(entry ${tavrel_zip_texts})
  string(REGEX REPLACE "=.*" "" to ${entry})
  string(REGEX REPLACE "^[^=]*=" "" from ${entry})
  list(APPEND tavrel_zip_text_commands COMMAND ${CMAKE_COMMAND} -DIN=${from} -DOUT=${tavrel_zip_dir}/${to} -P ${tavrel_crlf})
  list(APPEND tavrel_zip_text_sources ${from})
endforeach()
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tavrel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tavrel_zip_dir}/docs ${tavrel_zip_dir}/man ${tavrel_zip_dir}/examples/SHOP
  COMMAND ${CMAKE_COMMAND} -E copy ${tavrel_zip_programs} ${tavrel_zip_dir}
  COMMAND ${CMAKE_STRIP} ${tavrel_zip_dir}/tavrelh1.exe ${tavrel_zip_dir}/tavrelh2.exe ${tavrel_zip_dir}/tavrelh.exe
  ${tavrel_zip_text_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${tavrel_doc_pictures} ${tavrel_zip_dir}/docs
  COMMAND ${CMAKE_COMMAND} -E copy ${tavrel_man_texts} ${tavrel_zip_dir}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/SHOP.hlp ${PROJECT_SOURCE_DIR}/examples/MISTAKES.hlp
          ${tavrel_zip_dir}/examples
  COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${tavrel_zip_name}.zip --format=zip ${tavrel_zip_name}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
  DEPENDS tavrelh1 tavrelh2 tavrelh ${tavrel_man_texts} ${tavrel_zip_text_sources} ${tavrel_crlf}
  COMMENT "Packing ${tavrel_zip_name}.zip"
  VERBATIM)
