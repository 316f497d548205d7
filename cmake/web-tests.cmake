# A build of Tolvane without the page's layer, for the web tests to show that
# the layer leaves the module as it is.
add_executable(TolvaneWithoutLayer viewer/main.cpp ${VIEWER_LOGIC_SOURCES})
target_compile_definitions(TolvaneWithoutLayer PRIVATE $<TARGET_PROPERTY:Tolvane,COMPILE_DEFINITIONS>)
target_link_libraries(TolvaneWithoutLayer PRIVATE project_warnings OpenGL::GL OpenGL::GLU GLUT::GLUT)

# Tolvane with a layer that relies on more of the GL emulation than it has,
# for the web tests to show that the page then says so and draws nothing.
add_executable(TolvaneUnknownEmulation viewer/main.cpp ${VIEWER_LOGIC_SOURCES})
target_compile_definitions(TolvaneUnknownEmulation PRIVATE $<TARGET_PROPERTY:Tolvane,COMPILE_DEFINITIONS>)
target_link_libraries(TolvaneUnknownEmulation PRIVATE project_warnings OpenGL::GL OpenGL::GLU GLUT::GLUT)
target_link_options(TolvaneUnknownEmulation PRIVATE ${VIEWER_LINK_OPTIONS}
  "--js-library=${CMAKE_CURRENT_SOURCE_DIR}/tests/web/unknown_emulation.js"
  "--shell-file=${CMAKE_CURRENT_BINARY_DIR}/shells/Tolvane.html")
set_property(TARGET TolvaneUnknownEmulation PROPERTY LINK_DEPENDS
             ${VIEWER_LINK_DEPENDS} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/unknown_emulation.js
             ${CMAKE_CURRENT_BINARY_DIR}/shells/Tolvane.html)
