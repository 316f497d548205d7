# The Windows build: freeglut and the compiler's runtime linked in, so that
# the programs need no DLL beyond the system's; each with its icon and
# version; and a zip of them for users, which the tests run under Wine
# (tests/CMakeLists.txt). The installer is cmake/windows-installer.cmake's.
enable_language(RC)

# The version the programs and their installer carry: the project's, unless
# a trial of an upgrade asks for a newer one. Not the project's kept in the
# cache, which would outlive a new version.
set(TOLVANE_WINDOWS_VERSION "" CACHE STRING "A version for the Windows programs other than the project's")
if(NOT TOLVANE_WINDOWS_VERSION)
  set(TOLVANE_WINDOWS_VERSION ${PROJECT_VERSION})
endif()
# Who publishes them, as script/package --maintainer names them; else the
# copyright holder.
set(TOLVANE_PUBLISHER "" CACHE STRING "The publisher of the Windows programs")
file(STRINGS LICENSE WINDOWS_LICENCE LIMIT_COUNT 1)
file(STRINGS LICENSE WINDOWS_COPYRIGHT REGEX "^Copyright ")
if(TOLVANE_PUBLISHER)
  set(WINDOWS_PUBLISHER "${TOLVANE_PUBLISHER}")
else()
  string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" WINDOWS_PUBLISHER "${WINDOWS_COPYRIGHT}")
endif()
string(REPLACE "." "," WINDOWS_VERSION_NUMBERS "${TOLVANE_WINDOWS_VERSION},0")

# freeglut's static library: its header must not expect a DLL, and it needs
# GL, the multimedia library (timers, joysticks) and GDI after it.
if(GLUT_glut_LIBRARY_RELEASE MATCHES "\\.a$" AND NOT GLUT_glut_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
  set_property(TARGET GLUT::GLUT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FREEGLUT_STATIC)
  set_property(TARGET GLUT::GLUT APPEND PROPERTY INTERFACE_LINK_LIBRARIES OpenGL::GL winmm gdi32)
endif()

# No link time in the programs, so that the same sources give the same bytes.
if(MINGW)
  add_link_options(-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
endif()

# Gives a program its icon (data/icons/ICON.ico) and its version resource,
# which Explorer shows under Properties, Details.
function(add_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 WINDOWS "" "ICON;DESCRIPTION;COMMENT" "")
  check_arguments("add_windows_resources(${target})" WINDOWS ICON DESCRIPTION COMMENT)
  set(WINDOWS_FILE ${target})
  set(WINDOWS_ICON_FILE ${PROJECT_SOURCE_DIR}/data/icons/${WINDOWS_ICON}.ico)
  set(WINDOWS_COPYRIGHT "${WINDOWS_COPYRIGHT}. ${WINDOWS_LICENCE}: see LICENSE.")
  # A quote in a resource string is written twice.
  foreach(text WINDOWS_DESCRIPTION WINDOWS_COMMENT WINDOWS_PUBLISHER WINDOWS_COPYRIGHT)
    string(REPLACE "\"" "\"\"" ${text} "${${text}}")
  endforeach()
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${WINDOWS_ICON_FILE})
  target_sources(${target} PRIVATE ${rc})
endfunction()

# A publisher's code-signing certificate, with which the programs in the zip
# and the installer, and the installer itself, are signed (script/package
# --windows-certificate); without one, Windows warns of an unknown publisher.
set(TOLVANE_WINDOWS_CERTIFICATE "" CACHE FILEPATH
    "A PKCS#12 file of a code-signing certificate and its key, to sign the programs and the installer")
set(TOLVANE_WINDOWS_CERTIFICATE_PASSWORD_FILE "" CACHE FILEPATH "A file holding the certificate file's password")
if(TOLVANE_WINDOWS_CERTIFICATE)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
endif()
configure_file(cmake/sign-windows-files.cmake.in sign-windows-files.cmake @ONLY)
set(CPACK_TOLVANE_SIGNING "${PROJECT_BINARY_DIR}/sign-windows-files.cmake")

# Beside the programs: the licence and a README of their own. The README says
# whether they are signed.
set(WINDOWS_DOCUMENTS LICENSE README.txt)
install(FILES LICENSE DESTINATION .)
if(TOLVANE_WINDOWS_CERTIFICATE)
  set(WINDOWS_SIGNATURE_NOTE "The programs and the package are signed with the publisher's code-signing
certificate, and Windows names the publisher that the certificate names.
SmartScreen may still warn of a download that few people have run yet:
choose \"More info\" to see the publisher, then \"Run anyway\".")
else()
  set(WINDOWS_SIGNATURE_NOTE "The package is not signed, so Windows SmartScreen may warn that it comes
from an unknown publisher: choose \"More info\", then \"Run anyway\".")
endif()
configure_file(data/README-windows.txt.in README.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
set(CPACK_STRIP_FILES TRUE)
set(WINDOWS_PACKAGE_NAME "tolvane-${TOLVANE_WINDOWS_VERSION}-windows-x86_64")
set(CPACK_PACKAGE_FILE_NAME ${WINDOWS_PACKAGE_NAME})
include(cmake/zip.cmake)

# Records a program for the installer (cmake/windows-installer.cmake): the
# name, icon and description of its Start-menu entry.
function(add_windows_menu_entry target)
  cmake_parse_arguments(PARSE_ARGV 1 ENTRY "" "NAME;ICON;COMMENT" "")
  check_arguments("add_windows_menu_entry(${target})" ENTRY NAME ICON COMMENT)
  set_property(GLOBAL APPEND PROPERTY WINDOWS_MENU_PROGRAMS ${target})
  set_target_properties(${target} PROPERTIES WINDOWS_MENU_NAME "${ENTRY_NAME}"
                        WINDOWS_ICON ${ENTRY_ICON} WINDOWS_COMMENT "${ENTRY_COMMENT}")
endfunction()
