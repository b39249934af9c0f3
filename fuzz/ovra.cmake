# Frame decoders of the node link: any bytes from a node or a line.
add_executable(fuzz_ovra_frame ${CMAKE_CURRENT_SOURCE_DIR}/ovra_frame.cpp)
vm_warnings(fuzz_ovra_frame)
target_compile_options(fuzz_ovra_frame PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_ovra_frame PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_ovra_frame PRIVATE vm_ovra)
