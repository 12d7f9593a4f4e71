# ASCII STL grammar: the embedded table against its generator, and the
# language it accepts.
file(GLOB stl_grammar_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/stl_grammar/*.cpp)
add_executable(tq_stl_grammar_tests ${stl_grammar_srcs})
target_link_libraries(tq_stl_grammar_tests PRIVATE tq_testsupport tq_stl tq_stl_grammar_builder)
target_compile_definitions(tq_stl_grammar_tests PRIVATE TQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(tq_stl_grammar_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 ENVIRONMENT "TQ_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
