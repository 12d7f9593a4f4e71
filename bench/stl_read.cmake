tq_add_bench(tq_stl_read_bench ${CMAKE_CURRENT_SOURCE_DIR}/stl_read_bench.cpp DEPS tq_stl tq_platform ${CMAKE_DL_LIBS})
# The road runs through the plug-in as a host loads it; missing files are
# written by the generator into the build folder.
target_compile_definitions(tq_stl_read_bench PRIVATE
  TQ_VELNOR_LIBRARY="$<TARGET_FILE:Velnor>"
  TQ_STL_BENCH_GENERATOR="$<TARGET_FILE:make_stl_bench_files>"
  TQ_STL_BENCH_DEFAULT_DIR="${CMAKE_BINARY_DIR}/stl_bench_files")
add_dependencies(tq_stl_read_bench Velnor make_stl_bench_files)
