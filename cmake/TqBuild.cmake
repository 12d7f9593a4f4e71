# Project-wide compile settings: one place for warnings and floating-point rules.
add_library(tq_options INTERFACE)
target_compile_options(tq_options INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-qual -Wformat=2 -Wundef -Wimplicit-fallthrough -Wnull-dereference
  -Wmisleading-indentation
  # g++ only; clang builds the fuzz targets.
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond>
  $<$<CXX_COMPILER_ID:GNU>:-Wlogical-op>
  # Face normals and grid snapping must not change with FMA contraction.
  -ffp-contract=off -fno-fast-math)
target_include_directories(tq_options INTERFACE ${PROJECT_SOURCE_DIR})

# Modules name their source files (assertion messages, debug information)
# relative to the source tree, never by the folders of the machine that built
# them; only the sanitizers' own location records keep the names the compiler
# was given. Where two prefixes match, the later option wins (g++) or the
# longer prefix (clang 14): the narrower folder comes last.
file(RELATIVE_PATH tq_build_folder ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
if(tq_build_folder STREQUAL "")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
else()
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=${tq_build_folder})
endif()

if(TQ_ASSERTIONS)
  # Optimised builds keep their assertions.
  foreach(cfg RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${cfg} "${CMAKE_CXX_FLAGS_${cfg}}")
  endforeach()
endif()

# The libFuzzer engine needs clang; every module gets its coverage hooks.
set(TQ_FUZZ_ENGINE OFF)
if(TQ_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TQ_FUZZ_ENGINE ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
  else()
    message(WARNING "TQ_FUZZ needs clang; the fuzz targets are built with the replay driver only")
  endif()
endif()

if(TQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# ThreadSanitizer sees the library's own threads and, with clang's libomp,
# the OpenMP teams: libomp loads its Archer tool (libarcher.so), which tells
# the checker about barriers, locks and task ends. GCC's libgomp reports
# nothing, so every barrier would show as a race.
if(TQ_TSAN)
  if(TQ_SANITIZE)
    message(FATAL_ERROR "TQ_TSAN and TQ_SANITIZE cannot be combined")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TQ_TSAN needs clang and its libomp (CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Shared modules resolve every symbol when they are linked. Under
# ThreadSanitizer the checker's runtime is part of the program and the
# modules' calls into it are resolved as they load.
set(TQ_MODULE_NO_UNDEFINED "LINKER:--no-undefined")
if(TQ_TSAN)
  set(TQ_MODULE_NO_UNDEFINED "")
endif()

# tq_add_module(<target> <dir> [DEPS ...])
# A static library from every .cpp below <dir> (recursively); header-only
# folders become an interface library.
function(tq_add_module target dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC tq_options ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE tq_options ${M_DEPS})
  endif()
endfunction()
