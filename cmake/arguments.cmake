# The check every function of the build makes of its arguments, so that a
# mistake stops the configure with a message that names the call and what
# is wrong, where cmake_parse_arguments alone would drop a mistyped keyword,
# or file it among another's values, without a word.

# Fails unless cmake_parse_arguments(PARSE_ARGV N PREFIX ...) left nothing
# unparsed and no keyword without its value, and each of the keywords named
# after PREFIX was given a value. CALL names the call in the message.
function(check_arguments call prefix)
  if(DEFINED ${prefix}_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${call}: not an argument it takes: ${${prefix}_UNPARSED_ARGUMENTS}")
  endif()
  if(DEFINED ${prefix}_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${call}: no value given for ${${prefix}_KEYWORDS_MISSING_VALUES}")
  endif()
  foreach(keyword ${ARGN})
    if("${${prefix}_${keyword}}" STREQUAL "")
      message(FATAL_ERROR "${call}: no ${keyword} given")
    endif()
  endforeach()
endfunction()

# Fails unless each of the values matches PATTERN; WHAT says what they must
# be. A mistyped keyword lands among the values before it, and is found so.
function(check_values call what pattern)
  foreach(value ${ARGN})
    if(NOT value MATCHES "${pattern}")
      message(FATAL_ERROR "${call}: '${value}' is not ${what}")
    endif()
  endforeach()
endfunction()

# Fails unless the function was given exactly COUNT arguments, as ARGC.
function(check_count call count given)
  if(NOT given EQUAL count)
    message(FATAL_ERROR "${call}: takes ${count} arguments, not ${given}")
  endif()
endfunction()
