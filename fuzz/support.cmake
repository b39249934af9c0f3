# Shared by the targets that drive the model: a node model whose answers come from the fuzz input.
add_library(vm_fuzz_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/FuzzNode.cpp)
vm_warnings(vm_fuzz_support)
target_include_directories(vm_fuzz_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vm_fuzz_support PUBLIC qel nodesim_lib)

# vm_fuzz(name SOURCE file LIBS libs...): one libFuzzer program.
function(vm_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE})
  vm_warnings(fuzz_${name})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
endfunction()
