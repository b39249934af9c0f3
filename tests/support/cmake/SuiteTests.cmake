# Read by ctest: registers one test per GoogleTest suite of a test program. Each suite runs its cases
# in one process (start-up of Qt and the sanitizers costs more than most cases); the program's own
# output still lists every case, and a JUnit file per suite keeps each case's result.
#
# Set by the include file that calls this: VM_EXE, VM_PROGRAM, VM_REPORT_DIR, VM_TIMEOUT.

if(NOT EXISTS "${VM_EXE}")
  add_test("${VM_PROGRAM}:NOT_BUILT" "${VM_EXE}")
  return()
endif()

# A busy machine may be slow to start a sanitized program: one more try before giving up.
foreach(attempt 1 2)
  execute_process(
    COMMAND "${VM_EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_err
    RESULT_VARIABLE listing_rc
    TIMEOUT 300)
  if(listing_rc EQUAL 0)
    break()
  endif()
endforeach()
if(NOT listing_rc EQUAL 0)
  # A program whose suites can't be read fails as a test of its own (showing the listing's output),
  # never silently running nothing.
  add_test("${VM_PROGRAM}:LIST_FAILED" sh -c "\"$0\" --gtest_list_tests; echo \"listing failed\"; exit 1"
    "${VM_EXE}")
  return()
endif()

# The longest suites, with their rough seconds (the larger of the two presets' times under load): on
# a machine with no timings of an earlier run (a clean CI clone) they start first instead of ending
# the run alone. Whole window walks, the silent node's cancels and the TFTP peer's own 5 s retransmits.
foreach(entry
    "test_tesk:Windows/TestWindowEdits=38" "test_tftp:TftpInterop=33" "test_tesk:Menus/WindowPlacement=20"
    "test_tesk:Configuration/SilentNodeCancel=19" "test_tesk:LoopbackWindow=14" "test_tesk:Menus/HelpEveryWindow=13"
    "test_tesk:RoadsByWindows/CloseRoads=13" "test_tesk:SwmSimFlow=12" "test_tesk:SwmSilentFlow=12"
    "test_tesk:Operations/SwmSilentOperation=12" "test_tesk:Menus/WindowPlacementOnShrink=11"
    "test_tesk:CwzRadioFlow=11" "test_tesk:Menus/TestWindowTexts=11" "test_tesk:PmWindows=11"
    "test_tesk:AlarmWindows=11" "test_tesk:Windows/StoppedScans=11" "test_tesk:Profiles/CwzUntouched=10"
    "test_tesk:WindowRefresh/SilentNodeCancel=10" "test_tesk:NtpFlow=10" "test_tesk:ForcedControls=10")
  string(REGEX MATCH "^(.*)=([0-9]+)$" vm_entry "${entry}")
  set("vm_cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in column 0 and end with '.', typed suites add "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(name "${VM_PROGRAM}:${suite}")
    string(REPLACE "/" "_" report "${suite}")
    add_test("${name}" "${VM_EXE}" "--gtest_filter=${suite}.*"
      "--gtest_output=xml:${VM_REPORT_DIR}/${VM_PROGRAM}/${report}.xml")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT "${VM_TIMEOUT}"
      LABELS "${VM_PROGRAM}")
    if(DEFINED "vm_cost_${name}")
      set_tests_properties("${name}" PROPERTIES COST "${vm_cost_${name}}")
    endif()
  endif()
endforeach()
