# windows.cmake - the Windows branch of the build (included from the top
# CMakeLists.txt when the target system is Windows, after the platform
# library is defined with its Windows face): what only that build needs.

# localtime_r of the mingw-w64 C runtime (localtime_s underneath).
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/clock.cpp PROPERTIES
  COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS)

# The zip for Windows users: the three programs (stripped), the README and
# the docs, in one folder. `cmake --build build-windows --target windows_zip`
# leaves it in the build directory.
set(tavrel_zip_name tavrelh-${PROJECT_VERSION}-windows-x86_64)
set(tavrel_zip_dir ${CMAKE_BINARY_DIR}/zip/${tavrel_zip_name})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip)
set(tavrel_zip_programs $<TARGET_FILE:tavrelh1> $<TARGET_FILE:tavrelh2> $<TARGET_FILE:tavrelh>)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tavrel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tavrel_zip_dir}/docs
  COMMAND ${CMAKE_COMMAND} -E copy ${tavrel_zip_programs} ${tavrel_zip_dir}
  COMMAND ${CMAKE_STRIP} ${tavrel_zip_dir}/tavrelh1.exe ${tavrel_zip_dir}/tavrelh2.exe ${tavrel_zip_dir}/tavrelh.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${tavrel_zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/docs ${tavrel_zip_dir}/docs
  COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${tavrel_zip_name}.zip --format=zip ${tavrel_zip_name}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
  DEPENDS tavrelh1 tavrelh2 tavrelh
  COMMENT "Packing ${tavrel_zip_name}.zip"
  VERBATIM)
