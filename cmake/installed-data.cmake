# What a Linux system installs with each program besides it: a desktop
# entry, its icons, a manual page dated by the release, and AppStream
# metainfo, each from its template in data/ or man/ with the program's fields.

# The release date's month, as the manual page's header gives it.
string(SUBSTRING "${TOLVANE_RELEASE_DATE}" 0 4 release_year)
string(SUBSTRING "${TOLVANE_RELEASE_DATE}" 5 2 release_month)
math(EXPR release_month "${release_month} - 1")
set(months January February March April May June July August September October November December)
list(GET months ${release_month} release_month_name)
set(VIEWER_MANUAL_DATE "${release_month_name} ${release_year}")

# The comment as it reads after a dash: its first letter small.
function(lower_first text out)
  check_count(lower_first 2 ${ARGC})
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

function(install_viewer_data name)
  check_count(install_viewer_data 1 ${ARGC})
  foreach(field ${VIEWER_FIELDS})
    get_target_property(VIEWER_${field} ${name} VIEWER_${field})
  endforeach()
  set(VIEWER_PROGRAM ${name})
  lower_first("${VIEWER_COMMENT}" VIEWER_COMMENT_LOWER)
  if(TOLVANE_HOMEPAGE)
    set(VIEWER_HOMEPAGE_URL "\n  <url type=\"homepage\">${TOLVANE_HOMEPAGE}</url>")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/data/viewer.desktop.in ${VIEWER_ICON}.desktop @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/viewer.metainfo.xml.in
                 ${VIEWER_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VIEWER_ICON}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${VIEWER_ICON}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${VIEWER_ICON}.png)
  endforeach()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VIEWER_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endfunction()

# The program's manual page, whose SEE ALSO names the other programs.
function(install_viewer_manual name)
  if(ARGC LESS 2)
    message(FATAL_ERROR "install_viewer_manual(${name}): names no other program")
  endif()
  foreach(field ${VIEWER_FIELDS})
    get_target_property(VIEWER_${field} ${name} VIEWER_${field})
  endforeach()
  set(VIEWER_PROGRAM ${name})
  lower_first("${VIEWER_COMMENT}" VIEWER_COMMENT_LOWER)
  list(JOIN ARGN " (1),\n.BR " VIEWER_SEE_ALSO)
  configure_file(${PROJECT_SOURCE_DIR}/man/viewer.1.in ${name}.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
