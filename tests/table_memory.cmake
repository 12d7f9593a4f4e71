# The table loaders' memory, measured by the counting allocator; kept apart
# so no other test runs over the replacement.
# ThreadSanitizer links a global allocator of its own into every program.
if(NOT TQ_TSAN)
  add_executable(tq_table_memory_tests ${CMAKE_CURRENT_SOURCE_DIR}/table_memory/table_memory_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/fsm/fsm_fixtures.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/counting_allocator.cpp)
  target_link_libraries(tq_table_memory_tests PRIVATE tq_testsupport tq_fsm)
  gtest_discover_tests(tq_table_memory_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
