# Table answers and table texts: row decoders and the text forms of every table item.
add_executable(fuzz_qel_tables ${CMAKE_CURRENT_SOURCE_DIR}/qel_tables.cpp)
vm_warnings(fuzz_qel_tables)
target_compile_options(fuzz_qel_tables PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_qel_tables PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_qel_tables PRIVATE qel_cfg)
# The same tables read over a link, the answers coming from the input.
vm_fuzz(qel_table_reads SOURCE qel_table_reads.cpp LIBS vm_fuzz_support)
