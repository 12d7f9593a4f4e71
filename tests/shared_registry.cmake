# Two modules with a private copy of the services code each (static
# libraries kept local with --exclude-libs), and a test program that loads
# them with dlopen(RTLD_LOCAL) to check they share one registry.
foreach(m a b)
  add_library(tq_registry_module_${m} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/shared_registry/registry_module.cpp)
  target_link_libraries(tq_registry_module_${m} PRIVATE tq_services)
  target_link_options(tq_registry_module_${m} PRIVATE "LINKER:--exclude-libs,ALL" ${TQ_MODULE_NO_UNDEFINED})
endforeach()

add_executable(tq_shared_registry_tests ${CMAKE_CURRENT_SOURCE_DIR}/shared_registry/shared_registry_test.cpp)
target_link_libraries(tq_shared_registry_tests PRIVATE tq_testsupport tq_services)
target_compile_definitions(tq_shared_registry_tests PRIVATE
  TQ_REGISTRY_MODULE_A="$<TARGET_FILE:tq_registry_module_a>"
  TQ_REGISTRY_MODULE_B="$<TARGET_FILE:tq_registry_module_b>")
add_dependencies(tq_shared_registry_tests tq_registry_module_a tq_registry_module_b)
gtest_discover_tests(tq_shared_registry_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${TQ_TSAN_LABEL})
