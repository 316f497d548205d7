# A build of Tolvane without the page's layer, for the web tests to show that
# the layer leaves the module as it is.
add_executable(TolvaneWithoutLayer viewer/main.cpp ${VIEWER_LOGIC_SOURCES})
target_compile_definitions(TolvaneWithoutLayer PRIVATE $<TARGET_PROPERTY:Tolvane,COMPILE_DEFINITIONS>)
target_link_libraries(TolvaneWithoutLayer PRIVATE project_warnings OpenGL::GL OpenGL::GLU GLUT::GLUT)
