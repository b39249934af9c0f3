# Decoders of outside input in the far-end model: equipment-structure answers relayed over a hop.
add_executable(fuzz_qel_farend_eqs ${CMAKE_CURRENT_SOURCE_DIR}/qel_farend_eqs.cpp)
vm_warnings(fuzz_qel_farend_eqs)
target_compile_options(fuzz_qel_farend_eqs PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_qel_farend_eqs PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_qel_farend_eqs PRIVATE qel)
# The far-end build and scans over the link, and a VAMO module behind a hop.
vm_fuzz(qel_farend_answers SOURCE qel_farend_answers.cpp LIBS vm_fuzz_support)
vm_fuzz(qel_farend_vamo SOURCE qel_farend_vamo.cpp LIBS vm_fuzz_support)
