# Read by cpack before it packs: without a SOURCE_DATE_EPOCH of the caller's, the package's times
# are the last commit's (or the changelog's), so that every cpack run of one tree gives the same
# bytes. They are taken afresh here: cpack reads this file before it brings the build up to date.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND "${CMAKE_COMMAND}" ${CPACK_KRONSET_BUILD_INFO} RESULT_VARIABLE failed)
  if(NOT failed AND EXISTS "${CPACK_KRONSET_EPOCH_FILE}")
    file(STRINGS "${CPACK_KRONSET_EPOCH_FILE}" epoch LIMIT_COUNT 1)
    if(epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
  endif()
endif()
