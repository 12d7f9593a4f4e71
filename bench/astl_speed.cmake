tq_add_bench(tq_astl_speed_bench ${CMAKE_CURRENT_SOURCE_DIR}/astl_speed_bench.cpp DEPS tq_stl)
