# Run by cpack between installing the files and zipping them (cmake/zip.cmake):
# signs the Windows programs, if the build has a certificate, and dates every
# file, folders too, by SOURCE_DATE_EPOCH, if it is set.
if(CPACK_TOLVANE_SIGNING)
  include(${CPACK_TOLVANE_SIGNING})
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
  sign_windows_files("$ENV{SOURCE_DATE_EPOCH}" ${programs})
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${entries} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not date the zip's files")
  endif()
endif()
