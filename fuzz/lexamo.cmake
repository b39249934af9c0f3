# Script texts as the user writes them: compile, and run what compiles within a step budget.
vm_fuzz(lexamo_compile SOURCE lexamo_compile.cpp LIBS lexamo)
# Node answers as a running script takes them: reports, hex dumps, conversions and status tests.
vm_fuzz(lexamo_node_answers SOURCE lexamo_node_answers.cpp LIBS lexamo vm_fuzz_support)
