# The Windows build: freeglut and the compiler's runtime linked in, so that
# the programs need no DLL beyond the system's; and a zip of them for users,
# which the tests run under Wine (tests/CMakeLists.txt).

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
