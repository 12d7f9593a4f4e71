# The whole road from GetStreamer to a mesh: tests/end_to_end/*.cpp load
# libVelnor.so as a host does (the stand-in reader library on the library
# path) and run the host program and the sample generator; some install the
# build into a prefix of their own and run the installed host.
file(GLOB_RECURSE end_to_end_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/end_to_end/*.cpp)
add_executable(tq_end_to_end_tests ${end_to_end_srcs})
target_link_libraries(tq_end_to_end_tests PRIVATE tq_testsupport tq_geometry tq_services tq_platform
  ${CMAKE_DL_LIBS})
target_compile_definitions(tq_end_to_end_tests PRIVATE
  TQ_VELNOR_LIBRARY="$<TARGET_FILE:Velnor>"
  TQ_HOST_PROGRAM="$<TARGET_FILE:tqhost>"
  TQ_SAMPLE_GENERATOR="$<TARGET_FILE:make_sample_machine>"
  TQ_KDX_READER_DIR="$<TARGET_FILE_DIR:KDXReader>"
  TQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TQ_BINARY_DIR="${CMAKE_BINARY_DIR}"
  TQ_CMAKE_COMMAND="${CMAKE_COMMAND}")
add_dependencies(tq_end_to_end_tests Velnor KDXReader tqhost make_sample_machine)
gtest_discover_tests(tq_end_to_end_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 ENVIRONMENT "TQ_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" ${TQ_TSAN_LABEL}
  ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=set:$<TARGET_FILE_DIR:KDXReader>")
if(TQ_SANITIZE)
  # The stream's type information lives in the plug-in, loaded at run time.
  target_compile_options(tq_end_to_end_tests PRIVATE -fno-sanitize=vptr)
endif()
