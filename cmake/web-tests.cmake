# Pages of Tolvane's program for the web tests alone.
function(add_test_page name)
  add_executable(${name} viewer/main.cpp ${VIEWER_LOGIC_SOURCES})
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:Tolvane,COMPILE_DEFINITIONS>)
  target_link_libraries(${name} PRIVATE project_warnings ${VIEWER_GL_LIBRARIES} GLUT::GLUT)
endfunction()

# Without the page's layer, for the web tests to show that the layer leaves
# the module as it is.
add_test_page(TolvaneWithoutLayer)

# With a layer that relies on more of the GL emulation than it has, for the
# web tests to show that the page then says so and draws nothing.
add_test_page(TolvaneUnknownEmulation)
target_link_options(TolvaneUnknownEmulation PRIVATE ${VIEWER_LINK_OPTIONS}
  "--js-library=${CMAKE_CURRENT_SOURCE_DIR}/tests/web/unknown_emulation.js"
  "--shell-file=${CMAKE_CURRENT_BINARY_DIR}/shells/Tolvane.html")
set_property(TARGET TolvaneUnknownEmulation PROPERTY LINK_DEPENDS
             ${VIEWER_LINK_DEPENDS} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/unknown_emulation.js
             ${CMAKE_CURRENT_BINARY_DIR}/shells/Tolvane.html)
