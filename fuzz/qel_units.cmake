# Decoders of the radios' binary answers: status frames and noise-measurement values.
add_executable(fuzz_qel_units ${CMAKE_CURRENT_SOURCE_DIR}/qel_units_replies.cpp)
vm_warnings(fuzz_qel_units)
target_compile_options(fuzz_qel_units PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_qel_units PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_qel_units PRIVATE qel)
