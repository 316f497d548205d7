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
# (one for each program, with its name: add_viewer) and page.js, goes only
# into the programs.
set(CMAKE_EXECUTABLE_SUFFIX .html)
add_link_options(-sSINGLE_FILE=1 -sMINIFY_HTML=0)
set(VIEWER_LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/page.js)
set(VIEWER_LINK_OPTIONS "--js-library=${CMAKE_CURRENT_SOURCE_DIR}/web/page.js")

configure_file(web/index.html.in index.html @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/index.html LICENSE DESTINATION .)
install(FILES web/README.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "tolvane-${PROJECT_VERSION}-web")
include(CPack)

