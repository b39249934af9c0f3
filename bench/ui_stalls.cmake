# The UI thread's longest event-loop stalls while the program works with the demo node: a timing
# harness with its own main (not a Google Benchmark); its figures are in docs/testing.md.
add_executable(bench_ui_stalls ${CMAKE_CURRENT_LIST_DIR}/ui_stalls.cpp)
vm_warnings(bench_ui_stalls)
target_link_libraries(bench_ui_stalls PRIVATE tesk nodesim_lib)
