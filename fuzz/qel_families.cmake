# Decoders of the node families' status replies: tarvex hop status and protection state.
add_executable(fuzz_qel_families ${CMAKE_CURRENT_SOURCE_DIR}/qel_families_replies.cpp)
vm_warnings(fuzz_qel_families)
target_compile_options(fuzz_qel_families PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_qel_families PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_qel_families PRIVATE qel)
