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
