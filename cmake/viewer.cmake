# One viewer program from the table in CMakeLists.txt: the program itself,
# and, by target, its page's shell (web.cmake), its Windows resources and
# Start-menu entry (windows.cmake) or what a Linux system installs with it
# (installed-data.cmake). Its fields are kept as the target's properties
# (VIEWER_SCALE, VIEWER_TITLE...) and its name in the global TOLVANE_PROGRAMS,
# for the tests and the web index to read.
include(${CMAKE_CURRENT_LIST_DIR}/installed-data.cmake)
# web.cmake and windows.cmake set the whole build up for their target, and
# so come first, from CMakeLists.txt.
if(EMSCRIPTEN AND NOT COMMAND add_viewer_page OR WIN32 AND NOT COMMAND add_windows_resources)
  message(FATAL_ERROR "cmake/viewer.cmake comes after cmake/web.cmake or cmake/windows.cmake")
endif()

# Every field takes one value, and every field must be given.
set(VIEWER_FIELDS SCALE TITLE NAME ICON APPSTREAM_ID COMMENT DESCRIPTION)

function(add_viewer name)
  check_values(add_viewer "a program's name" "^[A-Za-z][A-Za-z0-9_]*$" ${name})
  cmake_parse_arguments(PARSE_ARGV 1 VIEWER "" "${VIEWER_FIELDS}" "")
  # A field given twice would keep its last value without a word.
  foreach(field ${VIEWER_FIELDS})
    set(given ${ARGN})
    list(FILTER given INCLUDE REGEX "^${field}$")
    list(LENGTH given times)
    if(times GREATER 1)
      message(FATAL_ERROR "add_viewer(${name}): ${field} given ${times} times")
    endif()
  endforeach()
  if(VIEWER_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_viewer(${name}): not a field, or a second value of one: "
                        "${VIEWER_UNPARSED_ARGUMENTS}")
  endif()
  foreach(field ${VIEWER_FIELDS})
    if(NOT DEFINED VIEWER_${field})
      message(FATAL_ERROR "add_viewer(${name}): no ${field} given")
    endif()
  endforeach()
  add_viewer_program(${name} ${VIEWER_SCALE} "${VIEWER_TITLE}")
  foreach(field ${VIEWER_FIELDS})
    set_property(TARGET ${name} PROPERTY VIEWER_${field} "${VIEWER_${field}}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOLVANE_PROGRAMS ${name})
  if(EMSCRIPTEN)
    add_viewer_page(${name})
  elseif(WIN32)
    add_windows_resources(${name} ICON ${VIEWER_ICON} DESCRIPTION "${VIEWER_NAME}"
                          COMMENT "${VIEWER_COMMENT}")
    add_windows_menu_entry(${name} NAME "${VIEWER_NAME}" ICON ${VIEWER_ICON}
                           COMMENT "${VIEWER_COMMENT}")
  endif()
  if(WIN32 OR EMSCRIPTEN)
    install(TARGETS ${name} RUNTIME DESTINATION .)
  else()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install_viewer_data(${name})
  endif()
endfunction()

# The program: main and the logic, with its SCALE and window title.
function(add_viewer_program name scale title)
  check_count(add_viewer_program 3 ${ARGC})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/viewer/main.cpp ${VIEWER_LOGIC_SOURCES})
  target_compile_definitions(${name} PRIVATE SCALE=${scale} "WINDOW_TITLE=\"${title}\"")
  target_link_libraries(${name} PRIVATE project_warnings project_sanitizers
                        ${VIEWER_GL_LIBRARIES} GLUT::GLUT)
  set_property(TARGET ${name} PROPERTY LINK_DEPENDS ${VIEWER_LINK_DEPENDS})
  target_link_options(${name} PRIVATE ${VIEWER_LINK_OPTIONS})
endfunction()

# Once the table is whole: each program's manual page, which names the
# others' (installed-data.cmake).
function(complete_viewer_table)
  check_count(complete_viewer_table 0 ${ARGC})
  get_property(programs GLOBAL PROPERTY TOLVANE_PROGRAMS)
  if(NOT WIN32 AND NOT EMSCRIPTEN)
    foreach(name ${programs})
      set(others ${programs})
      list(REMOVE_ITEM others ${name})
      install_viewer_manual(${name} ${others})
    endforeach()
  endif()
endfunction()
