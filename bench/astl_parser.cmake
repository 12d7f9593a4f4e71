tq_add_bench(tq_astl_parser_bench ${CMAKE_CURRENT_SOURCE_DIR}/astl_parser_bench.cpp DEPS tq_stl)
