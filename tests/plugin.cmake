# The plug-in's tests: tests/plugin/*.cpp against tq_plugin, with the stand-in
# reader library on the library path (the test processes that check a
# missing reader set their own), and the probe host that loads libVelnor.so.
add_executable(tq_plugin_probe plugin_probe/probe.cpp)
target_link_libraries(tq_plugin_probe PRIVATE tq_plugin ${CMAKE_DL_LIBS})

file(GLOB_RECURSE plugin_test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/plugin/*.cpp)
add_executable(tq_plugin_tests ${plugin_test_srcs})
target_link_libraries(tq_plugin_tests PRIVATE tq_testsupport tq_plugin ${CMAKE_DL_LIBS})
target_compile_definitions(tq_plugin_tests PRIVATE
  TQ_PLUGIN_PROBE="$<TARGET_FILE:tq_plugin_probe>"
  TQ_VELNOR_LIBRARY="$<TARGET_FILE:Velnor>"
  TQ_KDX_READER_LIBRARY="$<TARGET_FILE:KDXReader>"
  TQ_NAMED_OBJECTS_LIBRARY="$<TARGET_FILE:tq_named_objects>")
add_dependencies(tq_plugin_tests Velnor KDXReader tq_plugin_probe)
gtest_discover_tests(tq_plugin_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 ENVIRONMENT "TQ_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" ${TQ_TSAN_LABEL}
  ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=set:$<TARGET_FILE_DIR:KDXReader>")
