# Timer service: the once-a-second tick and a dispatch pass over many registered timers.
vm_bench(bench_tesk_tim SRCS ${CMAKE_CURRENT_SOURCE_DIR}/tesk_tim.cpp LIBS tesk)
