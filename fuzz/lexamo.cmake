# Script texts as the user writes them: compile, and run what compiles within a step budget.
vm_fuzz(lexamo_compile SOURCE lexamo_compile.cpp LIBS lexamo)
