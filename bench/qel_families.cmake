# Node families: connect and read-all of each simulated profile, with the node bytes each way.
vm_bench(bench_qel_families SRCS ${CMAKE_CURRENT_SOURCE_DIR}/qel_families_bench.cpp LIBS qel vm_ovra nodesim_lib)
