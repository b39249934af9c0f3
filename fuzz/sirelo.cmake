# Node answers as the alarm configuration's client decodes them.
vm_fuzz(sirelo_typed_answer SOURCE sirelo_typed_answer.cpp LIBS sirelo)
