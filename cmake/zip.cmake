# The zip that cpack makes of what the build installs. Given
# SOURCE_DATE_EPOCH (script/package passes the release's), every file in it
# carries that time rather than its build's, its files are in the order of
# their names, and the same sources give the same zip.
set(CPACK_GENERATOR ZIP)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/date-zip-files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/order-zip.cmake)
include(CPack)
