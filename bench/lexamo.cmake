# Script compiler and engine: a long script compiled, a long loop run without node commands.
vm_bench(bench_lexamo SRCS ${CMAKE_CURRENT_SOURCE_DIR}/lexamo_bench.cpp LIBS lexamo)
