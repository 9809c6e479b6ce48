# cmake -DFILE=KRONSET.COM -DLIMIT=bytes -P check_size.cmake: fails when FILE is larger than LIMIT.
file(SIZE "${FILE}" size)
message(STATUS "${FILE}: ${size} bytes (budget ${LIMIT})")
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes, over its budget of ${LIMIT} bytes")
endif()
