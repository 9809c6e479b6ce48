# The installed set, the same for `cmake --install` and for the .deb that `cpack` builds:
#   bin/kronset                          the Linux program (stripped by cpack, or by --strip)
#   share/man/man1/kronset.1.gz          the manual, compressed as Debian wants it (gzip -9n)
#   share/kronset/KRONSET.COM            the DOS program, to copy onto a DOS disk
#   share/doc/kronset/README.md
#   share/doc/kronset/copyright          the licence, in Debian's machine-readable form
#   share/doc/kronset/changelog.Debian.gz
#   share/bash-completion/completions/kronset
#   share/zsh/vendor-completions/_kronset
#   share/lintian/overrides/kronset      lintian tags that do not apply to this package, with why

# The package's version: the project's, with the Debian revision of the changelog's top entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog KRONSET_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KRONSET_CHANGELOG_TOP MATCHES "^kronset \\(([^-]+)-([0-9]+)\\) "
   OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "cmake/debian/changelog: the top entry must be kronset (${PROJECT_VERSION}-N), "
                      "not: ${KRONSET_CHANGELOG_TOP}")
endif()
set(KRONSET_DEBIAN_REVISION ${CMAKE_MATCH_2})

# Compressed as Debian wants it: gzip -9, without name and time stamp (reproducible).
find_program(KRONSET_GZIP gzip REQUIRED)
function(kronset_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${KRONSET_GZIP} -9n -c ${source} > ${output}
      DEPENDS ${source} VERBATIM)
endfunction()
kronset_gzip(${CMAKE_SOURCE_DIR}/doc/kronset.1 ${CMAKE_BINARY_DIR}/kronset.1.gz)
kronset_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(kronset_compressed_docs ALL
    DEPENDS ${CMAKE_BINARY_DIR}/kronset.1.gz ${CMAKE_BINARY_DIR}/changelog.Debian.gz)

install(TARGETS kronset DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/kronset.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
        ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/bash-completion/kronset
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/doc/zsh-completion/_kronset
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kronset)
if(TARGET kronset_com)
  install(FILES ${CMAKE_BINARY_DIR}/KRONSET.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/kronset)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kronset)
set(CPACK_PACKAGE_VENDOR "kronset developers")
set(CPACK_PACKAGE_CONTACT "kronset developers <kronset@kronset.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 79 characters: Debian shows the description on 80-column terminals.
set(CPACK_PACKAGE_DESCRIPTION
    "kronset sets the last-written stamp of files and of directories on FAT12,
FAT16 and FAT32 volumes: straight on disk images, partitions and block
devices, without mounting them, and on host folders. The package also holds
KRONSET.COM, the same program for DOS.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KRONSET_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)     # the libraries the binary links, from dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools, dosfstools, bash-completion")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Reproducible without SOURCE_DATE_EPOCH: cpack then takes the last commit's time
# (cmake/cpack_epoch.cmake runs inside cpack).
set(CPACK_KRONSET_EPOCH_FILE ${KRONSET_BUILD_EPOCH})
set(CPACK_KRONSET_BUILD_INFO ${KRONSET_BUILD_INFO_ARGS})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_epoch.cmake)
include(CPack)
