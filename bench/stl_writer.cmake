tq_add_bench(tq_stl_writer_bench ${CMAKE_CURRENT_SOURCE_DIR}/stl_writer_bench.cpp DEPS tq_stl)
