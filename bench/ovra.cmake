# Node link round trips: in-process and TCP loopback.
vm_bench(bench_ovra SRCS ${CMAKE_CURRENT_SOURCE_DIR}/ovra_link.cpp LIBS vm_ovra nodesim_lib)
