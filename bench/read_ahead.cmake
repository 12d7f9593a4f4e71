tq_add_bench(tq_read_ahead_bench ${CMAKE_CURRENT_SOURCE_DIR}/read_ahead_bench.cpp DEPS tq_services)
