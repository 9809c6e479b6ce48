# Run at every build (cmake -P): what the build was made from, for --version and the package.
#   SOURCE_DIR   the source tree
#   CHANGELOG    cmake/debian/changelog (its top entry's date where there is no git history)
#   HEADER       the header to write: KRONSET_COMMIT, the commit's hash ("" without git)
#   EPOCH        the file to write: the last commit's time in seconds since 1970 (or the
#                changelog's), the SOURCE_DATE_EPOCH of a package built without one
# Each file is rewritten only when its text changes, so that an unchanged tree rebuilds nothing.

function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

set(commit "")
set(epoch "")
find_program(GIT git)
if(GIT)
  # Only the source tree's own history: a tarball unpacked inside another checkout has none.
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%H%n%ct
                    OUTPUT_VARIABLE log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(log MATCHES "^([0-9a-f]+)\n([0-9]+)$")
      set(commit "${CMAKE_MATCH_1}")
      set(epoch "${CMAKE_MATCH_2}")
      # A tree that differs from its commit says so.
      execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" diff --quiet HEAD --
                      RESULT_VARIABLE modified ERROR_QUIET)
      if(modified)
        string(APPEND commit ", modified")
      endif()
    endif()
  endif()
endif()
if(epoch STREQUAL "")
  # The changelog's top entry: " -- NAME <MAIL>  Thu, 17 Dec 2026 03:00:00 +0000".
  file(STRINGS "${CHANGELOG}" trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
  execute_process(COMMAND date -u -d "${date}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

write_if_changed("${HEADER}" "#define KRONSET_COMMIT \"${commit}\"\n")
write_if_changed("${EPOCH}" "${epoch}\n")
