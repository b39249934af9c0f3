# A 4 MiB software image over loopback TFTP: our client against tftp-hpa's, into the same server.
vm_bench(bench_tftp_download SRCS ${CMAKE_CURRENT_SOURCE_DIR}/tftp_download.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/tftp/PeerProcess.cpp LIBS vm_tftp)
target_include_directories(bench_tftp_download PRIVATE ${CMAKE_SOURCE_DIR}/tests/tftp)
