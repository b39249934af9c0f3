# The cross-connection model's outside input: node answers and the node file's block.
vm_fuzz(tesk_cco_block SOURCE tesk_cco_block.cpp LIBS tesk_cco)
vm_fuzz(tesk_cco_reply SOURCE tesk_cco_reply.cpp LIBS tesk_cco)
# The AUX/PPP page's time-slot values and texts and the writes it plans.
vm_fuzz(tesk_aux_ppp SOURCE tesk_aux_ppp.cpp LIBS tesk_cco)
