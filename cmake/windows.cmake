# windows.cmake - the Windows branch of the build (included from the top
# CMakeLists.txt when the target system is Windows). The platform library is
# made of the parts of platform/ that only compute, plus the Windows faces in
# platform/windows/; the POSIX faces are not built. The stages are the same.

# The platform files that call no operating system and so serve both faces.
set(tavrel_portable_platform_sources
  platform/clock.cpp
  platform/console.cpp
  platform/console_stream.cpp
  platform/console_text.cpp
  platform/keys.cpp
  platform/name_case.cpp
  platform/program_search.cpp
  platform/text_stream.cpp)

function(tavrel_windows_platform)
  file(GLOB windows_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/windows/*.cpp)
  list(TRANSFORM tavrel_portable_platform_sources PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(platform STATIC ${tavrel_portable_platform_sources} ${windows_sources})
  target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
  # localtime_r of the mingw-w64 C runtime (localtime_s underneath).
  set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/clock.cpp PROPERTIES
    COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS)
endfunction()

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
