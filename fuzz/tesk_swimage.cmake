# Software image files as the user picks them: the CRC check and the header read.
add_executable(fuzz_tesk_swimage ${CMAKE_CURRENT_SOURCE_DIR}/tesk_swimage.cpp
                                 ${CMAKE_SOURCE_DIR}/Application/Swm/CoreDll/SoftwareImageFormat.cpp)
vm_warnings(fuzz_tesk_swimage)
target_include_directories(fuzz_tesk_swimage PRIVATE ${CMAKE_SOURCE_DIR}/Application/Swm/CoreDll)
target_compile_options(fuzz_tesk_swimage PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_tesk_swimage PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_tesk_swimage PRIVATE qel)
