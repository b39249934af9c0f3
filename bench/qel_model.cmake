# Node model: compatibility lookups and node-file save and load.
vm_bench(bench_qel_model SRCS ${CMAKE_CURRENT_SOURCE_DIR}/qel_model_bench.cpp LIBS qel)
