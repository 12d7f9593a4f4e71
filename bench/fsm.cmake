tq_add_bench(fsm_bench ${CMAKE_CURRENT_SOURCE_DIR}/fsm_bench.cpp DEPS tq_fsm)
