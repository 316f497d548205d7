# The Windows build: freeglut and the compiler's runtime linked in, so that
# the programs need no DLL beyond the system's; a zip of them for users; and,
# with tests on, the programs run under Wine in private X servers.

# freeglut's static library: its header must not expect a DLL, and it needs
# GL, the multimedia library (timers, joysticks) and GDI after it.
if(GLUT_glut_LIBRARY_RELEASE MATCHES "\\.a$" AND NOT GLUT_glut_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
  set_property(TARGET GLUT::GLUT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FREEGLUT_STATIC)
  set_property(TARGET GLUT::GLUT APPEND PROPERTY INTERFACE_LINK_LIBRARIES OpenGL::GL winmm gdi32)
endif()

if(MINGW)
  add_link_options(-static-libgcc -static-libstdc++)
endif()

install(FILES LICENSE DESTINATION .)
install(FILES data/README-windows.txt DESTINATION . RENAME README.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_FILE_NAME "tolvane-${PROJECT_VERSION}-windows-x86_64")
include(CPack)

if(BUILD_TESTING)
  find_program(PYTHON3 python3 REQUIRED)
  find_program(WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
  set(wine_environment "WINE64=${WINE64}" "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix"
                       "TOLVANE_CPACK_CONFIG=${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake")
  # A new Wine prefix for each run, made once before the tests, which run
  # the programs from the zip that users download.
  add_test(NAME wine.prefix COMMAND ${PYTHON3} wine.py
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests/window)
  add_test(NAME wine.programs COMMAND ${PYTHON3} -m unittest -v test_wine
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests/window)
  set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
  set_tests_properties(wine.programs PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600
                       ENVIRONMENT "${wine_environment}")
endif()
