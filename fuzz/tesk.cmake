# The program's own files and settings: node-file headers and bodies, the settings read at start-up.
vm_fuzz(tesk_node_file SOURCE tesk_node_file.cpp LIBS tesk)
vm_fuzz(tesk_settings SOURCE tesk_settings.cpp LIBS tesk)
