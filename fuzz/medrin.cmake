# The diagnostic wizard's readers: fault history answers, HDLC counter readings, identification
# and site fields in the report.
vm_fuzz(medrin_answers SOURCE medrin_answers.cpp LIBS medrin)
