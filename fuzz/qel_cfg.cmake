# Node answers and file texts taken by configuration items.
add_executable(fuzz_qel_cfg_values ${CMAKE_CURRENT_SOURCE_DIR}/qel_cfg_values.cpp)
vm_warnings(fuzz_qel_cfg_values)
target_compile_options(fuzz_qel_cfg_values PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_qel_cfg_values PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_qel_cfg_values PRIVATE qel_cfg)
