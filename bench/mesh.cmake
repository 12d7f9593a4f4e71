tq_add_bench(tq_mesh_bench ${CMAKE_CURRENT_SOURCE_DIR}/mesh_bench.cpp DEPS tq_geometry)
