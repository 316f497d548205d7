# The keys that turn the surface, read from the program's own rule
# (viewer/keyboard.cpp), for every text that names them: for each turn its
# capital letter (VIEWER_KEY_PLUS_X, _MINUS_X, _PLUS_Y, _MINUS_Y), its small
# one (..._SMALL) and the capital's character code, which the page's buttons
# and its drag send (..._CODE). Run as a script, it writes a text with them:
#   cmake -DTEMPLATE=IN -DOUTPUT=OUT -P cmake/keys.cmake

get_filename_component(keys_source ${CMAKE_CURRENT_LIST_DIR}/../viewer/keyboard.cpp ABSOLUTE)
file(STRINGS ${keys_source} key_cases
     REGEX "^ *case '[A-Z]': case '[a-z]': turn(Up|Down)\\([xy]Rotation\\); break;$")
set(key_turns PLUS_X MINUS_X PLUS_Y MINUS_Y)
set(key_capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ)
foreach(line ${key_cases})
  string(REGEX MATCH "case '([A-Z])': case '([a-z])': turn(Up|Down)\\(([xy])Rotation" found "${line}")
  set(capital ${CMAKE_MATCH_1})
  set(small ${CMAKE_MATCH_2})
  string(TOUPPER ${CMAKE_MATCH_4} axis)
  if(CMAKE_MATCH_3 STREQUAL "Up")
    set(turn PLUS_${axis})
  else()
    set(turn MINUS_${axis})
  endif()
  string(TOLOWER ${capital} lower)
  if(NOT small STREQUAL lower OR DEFINED VIEWER_KEY_${turn})
    message(FATAL_ERROR "could not read the keys from ${keys_source}: ${line}")
  endif()
  string(FIND ${key_capitals} ${capital} index)
  math(EXPR code "65 + ${index}")
  set(VIEWER_KEY_${turn} ${capital})
  set(VIEWER_KEY_${turn}_SMALL ${small})
  set(VIEWER_KEY_${turn}_CODE ${code})
endforeach()
foreach(turn ${key_turns})
  if(NOT DEFINED VIEWER_KEY_${turn})
    message(FATAL_ERROR "could not read the key of the turn ${turn} from ${keys_source}")
  endif()
endforeach()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED TEMPLATE OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "usage: cmake -DTEMPLATE=IN -DOUTPUT=OUT -P cmake/keys.cmake")
  endif()
  configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
endif()
