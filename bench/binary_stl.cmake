tq_add_bench(tq_binary_stl_bench ${CMAKE_CURRENT_SOURCE_DIR}/binary_stl_bench.cpp DEPS tq_stl)
