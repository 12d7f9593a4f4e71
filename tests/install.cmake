# The installed copy stands alone: install into a temporary prefix, check
# that no module names the source or build folder, move the build tree's
# library folders out of reach and run the installed host. It moves folders
# other tests load from, so it runs alone.
set(install_test_folders
  $<TARGET_FILE_DIR:Velnor> $<TARGET_FILE_DIR:tq_named_objects> $<TARGET_FILE_DIR:KDXReader>)
add_test(NAME InstalledHost.StandsAlone
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/installed_host_test.sh
    ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/samples/machine ${install_test_folders})
set_tests_properties(InstalledHost.StandsAlone PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
if(TQ_SANITIZE)
  set_tests_properties(InstalledHost.StandsAlone PROPERTIES ENVIRONMENT TQ_SANITIZED=1)
endif()
