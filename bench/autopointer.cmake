tq_add_bench(tq_autopointer_bench ${CMAKE_CURRENT_SOURCE_DIR}/autopointer_bench.cpp DEPS tq_runtime)
