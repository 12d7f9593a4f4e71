tq_add_bench(tq_astl_reader_bench ${CMAKE_CURRENT_SOURCE_DIR}/astl_reader_bench.cpp DEPS tq_stl)
