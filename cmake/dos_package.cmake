# `cmake --build BUILD --target dos-package`: BUILD/KRONSET.ZIP, the FreeDOS package of KRONSET.COM
# with its catalogues, its manual, the licence and the sources (cmake/dos_package.py).
if(NOT KRONSET_FUZZ)
  add_custom_target(dos-package
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/dos_package.py ${CMAKE_SOURCE_DIR}
              ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/KRONSET.ZIP
      BYPRODUCTS ${CMAKE_BINARY_DIR}/KRONSET.ZIP
      COMMENT "Writing KRONSET.ZIP, the FreeDOS package"
      VERBATIM)
  add_dependencies(dos-package kronset_com kronset_dos_catalogues)
endif()
