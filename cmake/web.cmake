# The web build, with Emscripten: each program one self-contained page that
# works from disk or any static server, an index page for both, and a zip of
# them for publishing. Emscripten provides GLUT and emulates fixed-function GL;
# its find modules define none of the three targets, so they are interface
# targets here carrying its link flags.
add_library(OpenGL::GL INTERFACE IMPORTED)
set_property(TARGET OpenGL::GL PROPERTY INTERFACE_LINK_OPTIONS -lGL -sLEGACY_GL_EMULATION=1)
add_library(OpenGL::GLU INTERFACE IMPORTED)
add_library(GLUT::GLUT INTERFACE IMPORTED)
set_property(TARGET GLUT::GLUT PROPERTY INTERFACE_LINK_OPTIONS -lglut)

# The Emscripten releases the pages are proven with (Debian 12's and 13's):
# page.js works with their GL emulation's own state, which another release
# may have changed. The page checks for it as it starts.
set(TOLVANE_PROVEN_EMSCRIPTEN 3.1.6 3.1.69)
if(NOT EMSCRIPTEN_VERSION IN_LIST TOLVANE_PROVEN_EMSCRIPTEN)
  message(WARNING "Emscripten ${EMSCRIPTEN_VERSION} is not one the pages are proven with "
                  "(${TOLVANE_PROVEN_EMSCRIPTEN}): run script/test --web")
endif()

# Each page holds its module (SINGLE_FILE); Emscripten's HTML minifier fails
# on its own output above -O0 (MINIFY_HTML). The page's own layer, the shell
# (one for each program, with its name: add_viewer_page) and page.js, goes
# only into the programs.
set(CMAKE_EXECUTABLE_SUFFIX .html)
add_link_options(-sSINGLE_FILE=1 -sMINIFY_HTML=0)
set(VIEWER_LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/page.js)
set(VIEWER_LINK_OPTIONS "--js-library=${CMAKE_CURRENT_SOURCE_DIR}/web/page.js")

# A program's page: its shell, with the name a menu shows (VIEWER_NAME),
# around its module.
function(add_viewer_page name)
  configure_file(${PROJECT_SOURCE_DIR}/web/shell.html shells/${name}.html @ONLY)
  target_link_options(${name} PRIVATE "--shell-file=${CMAKE_CURRENT_BINARY_DIR}/shells/${name}.html")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/shells/${name}.html)
endfunction()

# The index, with a link to each program's page and what it is, once the
# table has been read.
function(add_viewer_index)
  get_property(programs GLOBAL PROPERTY TOLVANE_PROGRAMS)
  set(VIEWER_INDEX_ENTRIES "")
  foreach(name ${programs})
    get_target_property(menu_name ${name} VIEWER_NAME)
    get_target_property(description ${name} VIEWER_DESCRIPTION)
    string(APPEND VIEWER_INDEX_ENTRIES
           "  <li><a href=\"${name}.html\">${menu_name}</a>: ${description}</li>\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/web/index.html.in index.html @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/index.html ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endfunction()
install(FILES web/README.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "tolvane-${PROJECT_VERSION}-web")
include(CPack)

