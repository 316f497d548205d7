# Run by cpack once it has made the zip (cmake/zip.cmake), where
# SOURCE_DATE_EPOCH is set: puts the zip's files in the order of their names.
# cpack takes them in the order the file system lists them, which differs
# from one file system to another (and on one, from folder to folder), so
# the same files gave other bytes. Debian's strip-nondeterminism does it, and
# also dates each file by SOURCE_DATE_EPOCH and clears its owner.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        strip-nondeterminism --type zip --timestamp "$ENV{SOURCE_DATE_EPOCH}"
                        ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not put the zip's files in order (strip-nondeterminism)")
endif()
