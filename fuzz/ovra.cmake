# Decoders of outside input in the node link: frames from a node or a line, address and command texts.
foreach(t ovra_frame ovra_text)
  add_executable(fuzz_${t} ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp)
  vm_warnings(fuzz_${t})
  target_compile_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${t} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${t} PRIVATE vm_ovra)
endforeach()
# The nodes and ports files of the configuration folder, and the addresses found in them.
vm_fuzz(ovra_config_files SOURCE ovra_config_files.cpp LIBS vm_ovra)
