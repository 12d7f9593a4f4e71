tq_add_bench(fsm_bench ${CMAKE_CURRENT_SOURCE_DIR}/fsm_bench.cpp DEPS tq_fsm)
# The load benchmarks read the embedded STL grammar.
target_sources(fsm_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fsm_load_bench.cpp)
target_link_libraries(fsm_bench PRIVATE tq_stl)
