tq_add_bench(tq_mesh_passes_bench ${CMAKE_CURRENT_SOURCE_DIR}/mesh_passes_bench.cpp DEPS tq_geometry)
