# The software core's outside input: the node's software-list records and answers, and image files.
vm_fuzz(dunmere_records SOURCE dunmere_records.cpp LIBS dunmere)
vm_fuzz(dunmere_image SOURCE dunmere_image.cpp LIBS dunmere)
vm_fuzz(dunmere_transfer SOURCE dunmere_transfer.cpp LIBS dunmere vm_fuzz_support)
