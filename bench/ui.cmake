vm_bench(bench_ui SRCS ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp LIBS vm_ui)
