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
