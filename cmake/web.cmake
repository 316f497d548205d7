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

# The page's own layer over Emscripten's GLUT and GL emulation, one file a
# concern, linked in this order: the batching wraps the library's own calls
# before the others define theirs, and the page, last, starts them all.
# Each file's first line says where in this order it must be linked ("The
# page's layer, 2 of 5"); the configure stops where the two disagree, since
# a page linked in another order would build and draw nothing.
set(TOLVANE_PAGE_LAYER batch screen start context page)
list(LENGTH TOLVANE_PAGE_LAYER layers)
set(place 0)
foreach(file ${TOLVANE_PAGE_LAYER})
  math(EXPR place "${place} + 1")
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/web/${file}.js first LIMIT_COUNT 1)
  if(NOT first MATCHES "^// The page's layer, ${place} of ${layers}: ")
    message(FATAL_ERROR "web/${file}.js is linked as the page's layer ${place} of ${layers}, "
                        "but its first line says otherwise: ${first}")
  endif()
endforeach()
list(TRANSFORM TOLVANE_PAGE_LAYER PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/web/)
list(TRANSFORM TOLVANE_PAGE_LAYER APPEND .js)

# The Emscripten releases the pages are proven with (Debian 12's, 13's and
# 14's). The layer relies on internals of Emscripten's that another release
# may have changed: the page checks for each as it starts, and so does the
# configure here, where Emscripten's own sources define them, stopping with
# the name of each one missing.
set(TOLVANE_PROVEN_EMSCRIPTEN 3.1.6 3.1.69 6.0.5)
if(NOT EMSCRIPTEN_VERSION IN_LIST TOLVANE_PROVEN_EMSCRIPTEN)
  message(WARNING "Emscripten ${EMSCRIPTEN_VERSION} is not one the pages are proven with "
                  "(${TOLVANE_PROVEN_EMSCRIPTEN}): run script/test --web")
endif()
find_program(NODE_JS NAMES node nodejs REQUIRED)
execute_process(COMMAND ${NODE_JS} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/emscripten-internals.js
                        ${EMSCRIPTEN_ROOT_PATH}/src ${CMAKE_CURRENT_SOURCE_DIR}/web/start.js
                OUTPUT_VARIABLE lacking OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not check Emscripten's sources for what the pages rely on")
elseif(lacking)
  string(REPLACE "\n" ", " lacking "${lacking}")
  message(FATAL_ERROR "Emscripten ${EMSCRIPTEN_VERSION} lacks what the pages rely on (${lacking}): "
                      "they would say so and not start")
endif()

# Each page holds its module (SINGLE_FILE); Emscripten's HTML minifier fails
# on its own output above -O0 (MINIFY_HTML). The page's own layer, the shell
# (one for each program, with its name: add_viewer_page) and the layer's
# files, goes only into the programs.
set(CMAKE_EXECUTABLE_SUFFIX .html)
add_link_options(-sSINGLE_FILE=1 -sMINIFY_HTML=0)
set(VIEWER_LINK_DEPENDS ${TOLVANE_PAGE_LAYER})
list(TRANSFORM TOLVANE_PAGE_LAYER PREPEND "--js-library=" OUTPUT_VARIABLE VIEWER_LINK_OPTIONS)

# The page's legend of the drawing's colour bands, read from the program's
# own constants (viewer/surface.cpp), lowest band first: each band's colour,
# a constant named for it, and the top of every band but the highest. The
# configure stops where they cannot be read, rather than show a legend the
# program does not draw.
file(STRINGS ${PROJECT_SOURCE_DIR}/viewer/surface.cpp band_colours
     REGEX "^constexpr BandColor [A-Z]+ = ")
file(STRINGS ${PROJECT_SOURCE_DIR}/viewer/surface.cpp band_tops
     REGEX "^constexpr double [A-Z]+_BAND_TOP = ")
list(LENGTH band_colours bands)
list(LENGTH band_tops tops)
math(EXPR tops_wanted "${bands} - 1")
if(bands LESS 2 OR NOT tops EQUAL tops_wanted)
  message(FATAL_ERROR "could not read the colour bands from viewer/surface.cpp: "
                      "${bands} colours and ${tops} band tops")
endif()
set(VIEWER_BAND_STYLE "")
set(VIEWER_BAND_ITEMS "")
set(VIEWER_BANDS_SAID "")
unset(below_top)
foreach(line IN LISTS band_colours)
  if(NOT line MATCHES "^constexpr BandColor ([A-Z]+) = {([0-9.]+)f, ([0-9.]+)f, ([0-9.]+)f};")
    message(FATAL_ERROR "could not read a band's colour in viewer/surface.cpp: ${line}")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" colour)
  set(rgb "")
  foreach(channel ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    # A level of 255 from the fraction, read to three places.
    string(REGEX MATCH "^([0-9]+)\\.([0-9]*)$" parts "${channel}")
    string(SUBSTRING "${CMAKE_MATCH_2}000" 0 3 thousandths)
    math(EXPR level "((${CMAKE_MATCH_1}${thousandths}) * 255 + 500) / 1000")
    list(APPEND rgb ${level})
  endforeach()
  string(REPLACE ";" ", " rgb "${rgb}")
  string(APPEND VIEWER_BAND_STYLE "  .band-${colour} { background: rgb(${rgb}); }\n")
  string(SUBSTRING "${colour}" 0 1 initial)
  string(TOUPPER "${initial}" initial)
  string(SUBSTRING "${colour}" 1 -1 rest)
  if(band_tops)
    list(POP_FRONT band_tops top_line)
    if(NOT top_line MATCHES "= (-?[0-9]+\\.[0-9]+)")
      message(FATAL_ERROR "could not read a band's top in viewer/surface.cpp: ${top_line}")
    endif()
    string(REPLACE "-" "−" top "${CMAKE_MATCH_1}")
    if(DEFINED below_top)
      set(range "from ${below_top} to below ${top}")
    else()
      set(range "below ${top}")
    endif()
    set(below_top "${top}")
  else()
    set(range "${below_top} and above")
  endif()
  string(APPEND VIEWER_BAND_ITEMS
         "  <li><span class=\"swatch band-${colour}\"></span>${initial}${rest}: ${range}</li>\n")
  list(APPEND VIEWER_BANDS_SAID "${colour} ${range}")
endforeach()
string(REPLACE ";" ", " VIEWER_BANDS_SAID "${VIEWER_BANDS_SAID}")

# A program's page: its shell, with the name a menu shows (VIEWER_NAME),
# around its module.
function(add_viewer_page name)
  check_count(add_viewer_page 1 ${ARGC})
  configure_file(${PROJECT_SOURCE_DIR}/web/shell.html shells/${name}.html @ONLY)
  target_link_options(${name} PRIVATE "--shell-file=${CMAKE_CURRENT_BINARY_DIR}/shells/${name}.html")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/shells/${name}.html)
endfunction()

# The index, with a link to each program's page, its picture (its icon, a
# picture of its drawing) and what it is, once the table has been read.
function(add_viewer_index)
  check_count(add_viewer_index 0 ${ARGC})
  get_property(programs GLOBAL PROPERTY TOLVANE_PROGRAMS)
  set(VIEWER_INDEX_ENTRIES "")
  foreach(name ${programs})
    get_target_property(menu_name ${name} VIEWER_NAME)
    get_target_property(description ${name} VIEWER_DESCRIPTION)
    get_target_property(icon ${name} VIEWER_ICON)
    string(APPEND VIEWER_INDEX_ENTRIES
           "  <li><img src=\"${icon}.png\" width=\"128\" height=\"128\" alt=\"\">"
           "<a href=\"${name}.html\">${menu_name}</a>: ${description}</li>\n")
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${icon}-256.png DESTINATION . RENAME ${icon}.png)
    configure_file(${PROJECT_SOURCE_DIR}/data/icons/${icon}-256.png ${icon}.png COPYONLY)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/web/index.html.in index.html @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/index.html ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endfunction()
configure_file(web/README.txt.in README.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
set(CPACK_PACKAGE_FILE_NAME "tolvane-${PROJECT_VERSION}-web")
include(cmake/zip.cmake)

