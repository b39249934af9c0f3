# Decoders of the radios' binary answers: status frames and noise-measurement values.
add_executable(fuzz_qel_units ${CMAKE_CURRENT_SOURCE_DIR}/qel_units_replies.cpp)
vm_warnings(fuzz_qel_units)
target_compile_options(fuzz_qel_units PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_qel_units PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_qel_units PRIVATE qel)
# Each unit's items, versions and backup records read over the link.
vm_fuzz(qel_unit_answers SOURCE qel_unit_answers.cpp LIBS vm_fuzz_support)
vm_fuzz(qel_versions SOURCE qel_versions.cpp LIBS vm_fuzz_support)
vm_fuzz(qel_backup SOURCE qel_backup.cpp LIBS vm_fuzz_support)
