tq_add_bench(tq_file_finder_bench ${CMAKE_CURRENT_SOURCE_DIR}/file_finder_bench.cpp DEPS tq_services)
