# The installed set, the same for `cmake --install` and for the .deb that `cpack` builds:
#   bin/kronset                          the Linux program (stripped by cpack, or by --strip)
#   share/man/man1/kronset.1             the manual
#   share/kronset/KRONSET.COM            the DOS program, to copy onto a DOS disk
#   share/doc/kronset/README.md, LICENSE
#   share/bash-completion/completions/kronset
install(TARGETS kronset DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/kronset.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/bash-completion/kronset
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET kronset_com)
  install(FILES ${CMAKE_BINARY_DIR}/KRONSET.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/kronset)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kronset)
set(CPACK_PACKAGE_VENDOR "the kronset authors")
set(CPACK_PACKAGE_CONTACT "the kronset authors <kronset@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "kronset sets the last-written stamp of files and of directories on FAT12, FAT16 and FAT32
volumes: straight on disk images, partitions and block devices, without mounting them, and on
host folders. The package also holds KRONSET.COM, the same program for DOS.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)     # the libraries the binary links, from dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools, dosfstools")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
