# Run by cpack between installing the files and zipping them (cmake/zip.cmake):
# signs the Windows programs, if the build has a certificate, and dates every
# file, folders too, by SOURCE_DATE_EPOCH, if it is set.
include(${CMAKE_CURRENT_LIST_DIR}/sign-windows-files.cmake)
set(SIGN_CERTIFICATE "${CPACK_TOLVANE_WINDOWS_CERTIFICATE}")
set(SIGN_PASSWORD_FILE "${CPACK_TOLVANE_WINDOWS_CERTIFICATE_PASSWORD_FILE}")
set(SIGN_NAME "${CPACK_PACKAGE_NAME}")
set(SIGN_URL "${CPACK_TOLVANE_HOMEPAGE}")
set(SIGN_TIME "$ENV{SOURCE_DATE_EPOCH}")
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
sign_windows_files(${programs})

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${entries} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not date the zip's files")
  endif()
endif()
