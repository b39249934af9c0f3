# Configuration items: creation from the definition table, command expansion.
vm_bench(bench_qel_cfg SRCS ${CMAKE_CURRENT_SOURCE_DIR}/qel_cfg_items.cpp LIBS qel_cfg)
