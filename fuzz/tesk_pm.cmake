# The performance database's decoding of node records: item descriptions and value records.
vm_fuzz(tesk_pm_records SOURCE tesk_pm_records.cpp LIBS tesk_fmt)
# The fault core's replies, alarm records and status bytes, and its reads through a node link.
vm_fuzz(tesk_fmt_alarms SOURCE tesk_fmt_alarms.cpp LIBS tesk_fmt vm_fuzz_support)
# The performance commands' answers over a node link and the RX-level reply with its time texts.
vm_fuzz(tesk_pm_answers SOURCE tesk_pm_answers.cpp LIBS tesk_fmt vm_fuzz_support)
