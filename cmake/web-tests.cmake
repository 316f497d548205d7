# The pages in headless Chromium, against the native reference rendering. A
# build of Tolvane without the page's layer shows that the layer leaves the
# module as it is.
find_program(PYTHON3 python3 REQUIRED)
add_executable(TolvaneWithoutLayer viewer/main.cpp ${VIEWER_LOGIC_SOURCES})
target_compile_definitions(TolvaneWithoutLayer PRIVATE $<TARGET_PROPERTY:Tolvane,COMPILE_DEFINITIONS>)
target_link_libraries(TolvaneWithoutLayer PRIVATE project_warnings OpenGL::GL OpenGL::GLU GLUT::GLUT)
foreach(suite Calls Picture PageBehaviour Fetch Module)
  string(TOLOWER ${suite} name)
  add_test(NAME web.${name} COMMAND ${PYTHON3} -m unittest -v test_web.${suite}Test
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests/web)
  set_tests_properties(web.${name} PROPERTIES TIMEOUT 600
                       ENVIRONMENT "TOLVANE_WEB_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endforeach()
