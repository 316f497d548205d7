# The Windows Installer package: the launcher that its Start-menu entries
# run, the package's description for wixl (windows/installer.wxs.in, with a
# file, an icon and an entry for each program), and the build target msi,
# which makes it beside the zip (cmake/make-msi.cmake.in).

add_executable(TolvaneLauncher WIN32 windows/launcher.cpp)
target_compile_definitions(TolvaneLauncher PRIVATE "PRODUCT_NAME=L\"${PROJECT_NAME}\"")
target_link_libraries(TolvaneLauncher PRIVATE project_warnings)
if(MINGW)
  target_link_options(TolvaneLauncher PRIVATE -municode)
endif()
add_windows_resources(TolvaneLauncher ICON tolvane DESCRIPTION "${PROJECT_NAME} launcher"
                      COMMENT "Starts a program of its folder without a console window")
install(TARGETS TolvaneLauncher RUNTIME DESTINATION .)

# Fixed for good: Windows knows every version of the package by it.
set(MSI_UPGRADE_CODE F755AB91-8FAE-4F4A-B594-5A27DDA2C9F5)
# The namespace of the codes made from names: the product code from the
# version, the package code from the package's bytes.
set(MSI_NAMESPACE 341e2c53-cebf-456f-bba5-e39fed1cdf5a)
string(UUID MSI_PRODUCT_CODE NAMESPACE ${MSI_NAMESPACE} NAME "product ${TOLVANE_WINDOWS_VERSION}"
       TYPE SHA1 UPPER)

function(xml_escape out text)
  check_count(xml_escape 2 ${ARGC})
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

xml_escape(MSI_PUBLISHER "${WINDOWS_PUBLISHER}")
if(TOLVANE_HOMEPAGE)
  xml_escape(homepage "${TOLVANE_HOMEPAGE}")
  set(MSI_HOMEPAGE "\n    <Property Id=\"ARPURLINFOABOUT\" Value=\"${homepage}\"/>")
  string(APPEND MSI_HOMEPAGE "\n    <Property Id=\"ARPHELPLINK\" Value=\"${homepage}\"/>")
endif()

# The files: each program, the launcher and what windows.cmake puts beside them.
get_property(programs GLOBAL PROPERTY WINDOWS_MENU_PROGRAMS)
set(files)
foreach(program ${programs} TolvaneLauncher)
  list(APPEND files ${program}.exe)
endforeach()
foreach(file ${files} ${WINDOWS_DOCUMENTS})
  string(APPEND MSI_FILES "\n          <Component Id=\"${file}\" Guid=\"*\" Win64=\"yes\">"
         "\n            <File Id=\"${file}\" Source=\"${file}\" KeyPath=\"yes\"/>"
         "\n          </Component>")
  string(APPEND MSI_COMPONENTS "\n      <ComponentRef Id=\"${file}\"/>")
endforeach()

# The entries: the launcher starts each program without a console window.
# An entry's own key in the registry marks it installed.
foreach(program ${programs})
  get_target_property(name ${program} WINDOWS_MENU_NAME)
  get_target_property(icon ${program} WINDOWS_ICON)
  get_target_property(comment ${program} WINDOWS_COMMENT)
  xml_escape(comment "${comment}")
  if(NOT MSI_PRODUCT_ICON)
    set(MSI_PRODUCT_ICON ${icon}.ico)
  endif()
  # make-msi.cmake puts the icons beside the files, where wixl looks.
  list(APPEND MSI_ICON_FILES ${PROJECT_SOURCE_DIR}/data/icons/${icon}.ico)
  string(APPEND MSI_ICONS "\n    <Icon Id=\"${icon}.ico\" SourceFile=\"icons/${icon}.ico\"/>")
  string(APPEND MSI_ENTRIES "\n        <Component Id=\"${program}.entry\" Guid=\"*\" Win64=\"yes\">"
         "\n          <Shortcut Id=\"${program}.entry\" Name=\"${name}\" Description=\"${comment}\""
         "\n                    Target=\"[INSTALLDIR]TolvaneLauncher.exe\" Arguments=\"${program}.exe\""
         "\n                    WorkingDirectory=\"INSTALLDIR\" Icon=\"${icon}.ico\"/>"
         "\n          <RegistryValue Root=\"HKLM\" Key=\"Software\\${PROJECT_NAME}\" Name=\"${program}\""
         "\n                         Type=\"integer\" Value=\"1\" KeyPath=\"yes\"/>"
         "\n        </Component>")
  string(APPEND MSI_COMPONENTS "\n      <ComponentRef Id=\"${program}.entry\"/>")
endforeach()

set(MSI_DESCRIPTION ${PROJECT_BINARY_DIR}/installer.wxs)
set(MSI_FILE ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.msi)
configure_file(windows/installer.wxs.in ${MSI_DESCRIPTION} @ONLY)
configure_file(cmake/make-msi.cmake.in make-msi.cmake @ONLY)
add_custom_target(msi COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/make-msi.cmake VERBATIM)
add_dependencies(msi ${programs} TolvaneLauncher)
