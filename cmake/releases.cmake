# The releases, read from debian/changelog, where script/release --version
# adds each with dch: the newest one's date, for the manual pages, the
# installer and the metainfo, and every release for the metainfo's list. The
# version itself is project()'s; the newest entry must be that version.

set(TOLVANE_CHANGELOG "${PROJECT_SOURCE_DIR}/debian/changelog")
# Reconfigured when a release is added.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TOLVANE_CHANGELOG}")
# An entry opens with "tolvane (VERSION) ..." and closes with its trailer,
# " -- NAME <ADDRESS>  Tue, 22 Dec 2026 00:00:00 +0000".
file(STRINGS "${TOLVANE_CHANGELOG}" changelog_lines REGEX "^(tolvane \\(| -- )")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(TOLVANE_RELEASES "")
set(TOLVANE_RELEASE_VERSIONS "")
foreach(line ${changelog_lines})
  if(line MATCHES "^tolvane \\(([^)]+)\\)")
    set(entry_version ${CMAKE_MATCH_1})
  elseif(line MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    # Two digits each, as ISO 8601 writes them.
    string(LENGTH "${day}" length)
    if(length EQUAL 1)
      set(day 0${day})
    endif()
    if(month LESS 10)
      set(month 0${month})
    endif()
    set(entry_date ${CMAKE_MATCH_3}-${month}-${day})
    if(NOT TOLVANE_RELEASE_VERSIONS)
      set(TOLVANE_RELEASE_DATE ${entry_date})
    endif()
    list(APPEND TOLVANE_RELEASE_VERSIONS ${entry_version})
    string(APPEND TOLVANE_RELEASES "\n    <release version=\"${entry_version}\" date=\"${entry_date}\"/>")
  endif()
endforeach()
list(GET TOLVANE_RELEASE_VERSIONS 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is ${newest}, the project is ${PROJECT_VERSION}: "
                      "script/release --version writes a new version into both")
endif()
