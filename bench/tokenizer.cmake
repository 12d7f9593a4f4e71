tq_add_bench(tq_tokenizer_bench ${CMAKE_CURRENT_SOURCE_DIR}/tokenizer_bench.cpp DEPS tq_runtime)
