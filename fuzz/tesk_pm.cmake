# The performance database's decoding of node records: item descriptions and value records.
vm_fuzz(tesk_pm_records SOURCE tesk_pm_records.cpp LIBS tesk_fmt)
