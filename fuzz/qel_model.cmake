# Decoders of outside input in the node model: node-file bodies and equipment-structure answers.
foreach(t qel_model_file qel_model_eqs)
  add_executable(fuzz_${t} ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp)
  vm_warnings(fuzz_${t})
  target_compile_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${t} PRIVATE qel)
endforeach()
