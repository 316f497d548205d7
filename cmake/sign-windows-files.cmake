# Signs Windows programs and installers in place with Authenticode, by
# osslsigncode, when the build has a code-signing certificate
# (TOLVANE_WINDOWS_CERTIFICATE): for the zip's and the installer's scripts,
# which set SIGN_CERTIFICATE, SIGN_PASSWORD_FILE, SIGN_NAME, SIGN_URL and
# SIGN_TIME, the release's time, which the signatures carry as their own.
function(sign_windows_files)
  if(NOT SIGN_CERTIFICATE)
    return()
  endif()
  set(options -pkcs12 "${SIGN_CERTIFICATE}" -h sha256 -n "${SIGN_NAME}" -time "${SIGN_TIME}")
  if(SIGN_PASSWORD_FILE)
    list(APPEND options -readpass "${SIGN_PASSWORD_FILE}")
  endif()
  if(SIGN_URL)
    list(APPEND options -i "${SIGN_URL}")
  endif()
  foreach(file ${ARGN})
    execute_process(COMMAND osslsigncode sign ${options} -in "${file}" -out "${file}.signed"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      file(REMOVE "${file}.signed")
      message(FATAL_ERROR "osslsigncode could not sign ${file}:\n${out}")
    endif()
    file(RENAME "${file}.signed" "${file}")
  endforeach()
endfunction()
