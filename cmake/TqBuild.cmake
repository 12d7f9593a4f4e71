# Project-wide compile settings: one place for warnings and floating-point rules.
add_library(tq_options INTERFACE)
target_compile_options(tq_options INTERFACE
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-qual -Wformat=2 -Wundef -Wimplicit-fallthrough -Wnull-dereference
  -Wduplicated-cond -Wlogical-op -Wmisleading-indentation
  # Face normals and grid snapping must not change with FMA contraction.
  -ffp-contract=off -fno-fast-math)
target_include_directories(tq_options INTERFACE ${PROJECT_SOURCE_DIR})

if(TQ_ASSERTIONS)
  # Optimised builds keep their assertions.
  foreach(cfg RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${cfg} "${CMAKE_CXX_FLAGS_${cfg}}")
  endforeach()
endif()

if(TQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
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
