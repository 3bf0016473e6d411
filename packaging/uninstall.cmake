# `cmake --build build --target uninstall`: removes every file that the last
# `cmake --install` of this build directory wrote (its install_manifest.txt).
set(manifest ${CMAKE_BINARY_DIR}/install_manifest.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "nothing to uninstall: ${manifest} not found (run cmake --install first)")
endif()
file(STRINGS ${manifest} files)
foreach(file ${files})
  if(EXISTS ${file} OR IS_SYMLINK ${file})
    message(STATUS "Removing ${file}")
    file(REMOVE ${file})
  endif()
endforeach()
