# Message catalogues: every po/LL.po is compiled (msgfmt --check) into
# locale/LL/LC_MESSAGES/kronset.mo beside the program in the build tree, where the program finds it,
# and installed as share/locale/LL/LC_MESSAGES/kronset.mo. A new language is one new .po file.
find_program(KRONSET_MSGFMT msgfmt REQUIRED)
file(GLOB KRONSET_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(KRONSET_MO_FILES)
foreach(po ${KRONSET_PO_FILES})
  get_filename_component(language ${po} NAME_WE)
  set(folder ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES)
  add_custom_command(OUTPUT ${folder}/kronset.mo
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${KRONSET_MSGFMT} --check -o ${folder}/kronset.mo ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${language} messages")
  list(APPEND KRONSET_MO_FILES ${folder}/kronset.mo)
  install(FILES ${folder}/kronset.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(kronset_catalogues ALL DEPENDS ${KRONSET_MO_FILES})

# KRONSET.COM's catalogues: NLS/KRONSET.LL in the build tree for every po/LL.po but German (built
# into the program), made from the same translation (cmake/dos_catalogue.py), checked against the
# program's own German help pages.
if(NOT KRONSET_FUZZ)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(KRONSET_DOS_CATALOGUES)
  foreach(po ${KRONSET_PO_FILES})
    get_filename_component(language ${po} NAME_WE)
    if(language STREQUAL "de")
      continue()
    endif()
    string(TOUPPER ${language} suffix)
    set(catalogue ${CMAKE_BINARY_DIR}/NLS/KRONSET.${suffix})
    add_custom_command(OUTPUT ${catalogue}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/NLS
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/dos_catalogue.py ${po}
                ${CMAKE_SOURCE_DIR}/output/messages.cpp ${CMAKE_BINARY_DIR}/KRONSET.COM ${catalogue}
        DEPENDS ${po} ${CMAKE_SOURCE_DIR}/cmake/dos_catalogue.py ${CMAKE_SOURCE_DIR}/output/messages.cpp
                kronset_com ${CMAKE_BINARY_DIR}/KRONSET.COM
        COMMENT "Writing KRONSET.COM's ${language} messages")
    list(APPEND KRONSET_DOS_CATALOGUES ${catalogue})
  endforeach()
  add_custom_target(kronset_dos_catalogues ALL DEPENDS ${KRONSET_DOS_CATALOGUES})
endif()
