tq_add_bench(tq_conversion_bench ${CMAKE_CURRENT_SOURCE_DIR}/conversion_bench.cpp DEPS tq_runtime)
