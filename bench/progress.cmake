tq_add_bench(tq_progress_bench ${CMAKE_CURRENT_SOURCE_DIR}/progress_bench.cpp DEPS tq_services)
