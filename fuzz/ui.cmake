# The framework's recent-file list as the settings store holds it.
vm_fuzz(ui_recent_files SOURCE ui_recent_files.cpp LIBS vm_ui)
