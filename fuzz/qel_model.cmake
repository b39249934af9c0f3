# Decoders of outside input in the node model: node-file bodies and equipment-structure answers.
foreach(t qel_model_file qel_model_eqs)
  add_executable(fuzz_${t} ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp)
  vm_warnings(fuzz_${t})
  target_compile_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${t} PRIVATE qel)
endforeach()
# The node families' own file bodies, the compatibility database and the auxiliary cross-connections.
vm_fuzz(qel_family_file SOURCE qel_family_file.cpp LIBS qel)
vm_fuzz(qel_version_db SOURCE qel_version_db.cpp LIBS qel)
vm_fuzz(qel_aux_cc SOURCE qel_aux_cc.cpp LIBS vm_fuzz_support)
vm_fuzz(qel_far_units SOURCE qel_far_units.cpp LIBS vm_fuzz_support)
# Fault-code description strings and the fault heap built from the node's fault-code layouts.
vm_fuzz(qel_fault_codes SOURCE qel_fault_codes.cpp LIBS vm_fuzz_support)
