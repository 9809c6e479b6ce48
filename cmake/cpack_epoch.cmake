# Read by cpack before it packs: without a SOURCE_DATE_EPOCH of the caller's, the package's times
# are the last commit's (or the changelog's), as the build wrote them, so that every cpack run of
# one tree gives the same bytes.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "" AND EXISTS "${CPACK_KRONSET_EPOCH_FILE}")
  file(STRINGS "${CPACK_KRONSET_EPOCH_FILE}" epoch LIMIT_COUNT 1)
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
