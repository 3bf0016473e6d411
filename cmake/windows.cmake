# windows.cmake - the Windows branch of the build (included from the top
# CMakeLists.txt when the target system is Windows, after the platform
# library is defined with its Windows face): what only that build needs.

# localtime_r of the mingw-w64 C runtime (localtime_s underneath).
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/clock.cpp PROPERTIES
  COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS)

# The zip for Windows users: the three programs (stripped), INSTALL.txt (how
# to install without an installer), the README, the licence, the docs and the
# man pages as plain text, in one folder. `cmake --build build-windows
# --target windows_zip` leaves it in the build directory.
set(tavrel_zip_name tavrelh-${PROJECT_VERSION}-windows-x86_64)
set(tavrel_zip_dir ${CMAKE_BINARY_DIR}/zip/${tavrel_zip_name})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip)
set(tavrel_zip_programs $<TARGET_FILE:tavrelh1> $<TARGET_FILE:tavrelh2> $<TARGET_FILE:tavrelh>)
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
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_PROGRAM} -DGROFF=${GROFF_PROGRAM} -DIN=${page} -DOUT=${text}
            -P ${PROJECT_SOURCE_DIR}/packaging/windows/man_text.cmake
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/packaging/windows/man_text.cmake
    COMMENT "Man page ${base}.txt")
  list(APPEND tavrel_man_texts ${text})
endforeach()
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tavrel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tavrel_zip_dir}/docs ${tavrel_zip_dir}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${tavrel_zip_programs} ${tavrel_zip_dir}
  COMMAND ${CMAKE_STRIP} ${tavrel_zip_dir}/tavrelh1.exe ${tavrel_zip_dir}/tavrelh2.exe ${tavrel_zip_dir}/tavrelh.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/packaging/windows/INSTALL.txt ${tavrel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/docs ${tavrel_zip_dir}/docs
  COMMAND ${CMAKE_COMMAND} -E copy ${tavrel_man_texts} ${tavrel_zip_dir}/man
  COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${tavrel_zip_name}.zip --format=zip ${tavrel_zip_name}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
  DEPENDS tavrelh1 tavrelh2 tavrelh ${tavrel_man_texts}
  COMMENT "Packing ${tavrel_zip_name}.zip"
  VERBATIM)
