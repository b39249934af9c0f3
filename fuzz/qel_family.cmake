# The node families' answers as the model asks for them: status scans and the protection state.
vm_fuzz(qel_family_status SOURCE qel_family_status.cpp LIBS vm_fuzz_support)
vm_fuzz(qel_family_protection SOURCE qel_family_protection.cpp LIBS vm_fuzz_support)
