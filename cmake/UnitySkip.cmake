# Sources that compile on their own even in a batched (unity) build: their file-local helpers share
# names with a neighbour's. Paths from the source root; the first folder is where the target is made.
set(VM_UNITY_SKIP
)

foreach(file IN LISTS VM_UNITY_SKIP)
  string(REGEX MATCH "^[^/]+" top "${file}")
  set_source_files_properties("${CMAKE_SOURCE_DIR}/${file}" DIRECTORY "${CMAKE_SOURCE_DIR}/${top}"
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
