# The Debian package: `cpack -G DEB` in the build directory packs everything
# that `cmake --install` installs (the programs, the gzipped man pages, the
# shell completion and the examples), plus the copyright file and the Debian
# changelog that Debian's policy asks for. The version is the project's.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DCMAKE_BINARY_DIR=${CMAKE_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what cmake --install installed")
if(WIN32)
  return()
endif()

set(TAVREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavrelh)
set(TAVREL_PACKAGE_RELEASE 1)
set(TAVREL_PACKAGE_MAINTAINER "tavrelh maintainers <maintainers@tavrelh.example.org>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${changelog}
    DEPENDS ${changelog}
    COMMENT "Debian changelog")
  add_custom_target(package_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${TAVREL_DOC_DIR})
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${TAVREL_DOC_DIR})
# The bundled examples, to copy and build (examples/README says how).
install(FILES ${PROJECT_SOURCE_DIR}/examples/README ${PROJECT_SOURCE_DIR}/examples/SHOP.hlp
              ${PROJECT_SOURCE_DIR}/examples/MISTAKES.hlp
        DESTINATION ${TAVREL_DOC_DIR}/examples)
# Shell completion for tavrelh, each where its shell looks for a package's
# own.
install(FILES ${PROJECT_SOURCE_DIR}/completions/tavrelh.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavrelh)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_tavrelh DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/tavrelh.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The editor files: Vim's syntax and detection where Vim looks for a
# package's own (vimfiles), the same and the Lua snippet where Neovim looks
# (nvim/site), and the VS Code extension's folder, from which
# scripts/vscode.sh or npm and vsce build the .vsix.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/editors/vim/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/editors/vim/ ${PROJECT_SOURCE_DIR}/editors/nvim/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/editors/vscode/ DESTINATION ${TAVREL_DOC_DIR}/editors/vscode)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrelh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAVREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "help file compiler for generated database applications")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAVREL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first; this is the long description under it.
set(CPACK_PACKAGE_DESCRIPTION "tavrelh1 compiles a plain-text help source (APPLICATION.hlp) into the
text store helptext.txt and an index file, then hands over to tavrelh2,
which builds the dBASE III help table helptext.dbf that the applications
read. tavrelh lists, shows and checks help libraries and builds one in a
single step. The package holds the programs, their man pages, shell
completion for tavrelh and the examples in /usr/share/doc/tavrelh/examples.")
include(CPack)
