tq_add_bench(tq_stl_read_bench ${CMAKE_CURRENT_SOURCE_DIR}/stl_read_bench.cpp DEPS tq_stl)
