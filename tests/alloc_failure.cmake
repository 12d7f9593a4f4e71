# Programs that replace the global allocator to make allocations fail on
# demand; kept apart so no other test runs over the replacement.
# ThreadSanitizer links a global allocator of its own into every program.
if(NOT TQ_TSAN)
  add_executable(tq_alloc_failure_tests ${CMAKE_CURRENT_SOURCE_DIR}/alloc_failure/autopointer_alloc_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/alloc_failure/stl_read_alloc_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/counting_allocator.cpp)
  target_link_libraries(tq_alloc_failure_tests PRIVATE tq_testsupport tq_runtime tq_plugin ${CMAKE_DL_LIBS})
  gtest_discover_tests(tq_alloc_failure_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
