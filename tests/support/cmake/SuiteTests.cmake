# Read by ctest: registers the suites of a test program as tests. A suite from the list of long ones
# below runs alone; the others run in groups of consecutive suites (at most VM_GROUP suites), each
# group one process, since starting a process (Qt, the sanitizers' start and leak check, a fresh heap)
# costs more than most suites. A group's test is named by its suites, joined by "+", so that
# `ctest -R Suite` still selects it; the program's own output lists every case, and a JUnit file per
# test keeps each case's result.
#
# Set by the include file that calls this: VM_EXE, VM_PROGRAM, VM_REPORT_DIR, VM_TIMEOUT, VM_GROUP.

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

# The longest suites, with their seconds in the sanitizer build on two cores: each runs alone, and on
# a machine with no timings of an earlier run (a clean CI clone) they start first instead of ending
# the run alone. Whole window walks and tables, the silent node's cancels, the TFTP peer's own
# retransmits and the diagnostic wizard's census rows.
# The test windows' census and the model-wide roads' table ran in groups of ten, which they made the
# longest tests of the sanitizer run (175 and 136 s), ending it alone.
foreach(entry
    "test_tesk:Rows/ReadWindows=99" "test_tesk:Binders/NotReadControls=45"
    "test_tesk:TestWindowRows/ReadWindows=35" "test_tesk:WizardRows/ReadWindows=34"
    "test_tesk:CommissioningWizardRow/ReadWindows=30" "test_tesk:TestWindows/NodeStateCensus=170"
    "test_tesk:Roads/ModelRoadsNotRead=40"
    "test_tesk:FamilyRows/ReadWindows=99" "test_tesk:FamilyReportTreskRow/ReadWindows=30"
    "test_tesk:FamilyReportFarHopsRow/ReadWindows=30" "test_tesk:ConfigurationReportRow/ReadWindows=99"
    "test_tesk:CommissioningReportRow/ReadWindows=99"
    "test_medrin_ui:DiagnosticPrbs/NodeStateCensusDiagnostic=45"
    "test_medrin_ui:DiagnosticOuLoop/NodeStateCensusDiagnostic=29"
    "test_medrin_ui:DiagnosticMonitoring/NodeStateCensusDiagnostic=29"
    "test_medrin_ui:DiagnosticSquelch/NodeStateCensusDiagnostic=26"
    "test_tesk:RadioHop/SettingsNotRead=34" "test_tftp:TftpInterop=32" "test_tesk:Windows/TestWindowEdits=30"
    "test_tesk:Configuration/SilentNodeCancel=28" "test_tesk:Menus/WindowPlacement=23"
    "test_tesk:UnitSheets/SettingsNotRead=23" "test_tesk:RoadsByWindows/CloseRoads=21"
    "test_tesk:NodeSheets/SettingsNotRead=21" "test_tesk:SwmSilentFlow=20"
    "test_tesk:Identifications/SettingsNotRead=20" "test_tesk:Menus/HelpEveryWindow=19"
    "test_tesk:NodeWide/SettingsNotRead=15" "test_tesk:Operations/SwmSilentOperation=15"
    "test_tesk:CwzRadioFlow=14" "test_tesk:Windows/StoppedScans=14" "test_tesk:SwmSimFlow=13"
    "test_tesk:Menus/WindowPlacementOnShrink=12" "test_tesk:Profiles/CwzUntouched=12"
    "test_tesk:Operations/SwmSilentRefresh=12" "test_tesk:LoopbackWindow=11"
    "test_tesk:Menus/TestWindowTexts=11" "test_tesk:Controls/UnreadControls=11"
    "test_tesk:WindowRefresh/SilentNodeCancel=11")
  string(REGEX MATCH "^(.*)=([0-9]+)$" vm_entry "${entry}")
  set("vm_cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()

# A suite too long for one process under the sanitizers (hundreds of census rows) runs in shards,
# each a process of its own with GoogleTest's sharding: every case runs in exactly one shard.
set("vm_shards_test_tesk:TestWindows/NodeStateCensus" 6)

function(vm_add_suite_test suites)
  list(JOIN suites "+" joined)
  set(name "${VM_PROGRAM}:${joined}")
  string(REPLACE "/" "_" report "${joined}")
  list(TRANSFORM suites APPEND ".*")
  list(JOIN suites ":" filter)
  set(shards 1)
  if(DEFINED "vm_shards_${name}")
    set(shards "${vm_shards_${name}}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(test "${name}")
    set(environment "QT_QPA_PLATFORM=offscreen")
    set(xml "${report}")
    if(shards GREATER 1)
      math(EXPR number "${index} + 1")
      set(test "${name}:${number}of${shards}")
      set(xml "${report}_${number}of${shards}")
      list(APPEND environment "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
    endif()
    add_test("${test}" "${VM_EXE}" "--gtest_filter=${filter}"
      "--gtest_output=xml:${VM_REPORT_DIR}/${VM_PROGRAM}/${xml}.xml")
    set_tests_properties("${test}" PROPERTIES
      ENVIRONMENT "${environment}"
      TIMEOUT "${VM_TIMEOUT}"
      LABELS "${VM_PROGRAM}")
    if(DEFINED "vm_cost_${name}")
      set_tests_properties("${test}" PROPERTIES COST "${vm_cost_${name}}")
    endif()
  endforeach()
endfunction()

if(NOT VM_GROUP OR VM_GROUP LESS 1)
  set(VM_GROUP 1)
endif()
set(group)
set(group_chars 0)
set(suites_read 0)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in column 0 and end with '.', typed suites add "  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    math(EXPR suites_read "${suites_read} + 1")
    # The name goes into a gtest filter, where a '-' starts the negative patterns: this suite and the
    # later ones of its group would be left out while the test passes. ':', '*' and '?' change the
    # patterns too.
    if(suite MATCHES "[-:*?]")
      message(FATAL_ERROR "${VM_PROGRAM}: the suite name \"${suite}\" holds a character that a gtest "
        "filter reads as its own ('-', ':', '*' or '?'): its cases and those of the suites grouped after it "
        "would not run. Rename the suite (or its type names).")
    endif()
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    # The suites that time how long the UI thread is blocked while a node falls silent run alone too,
    # as they always have: in a process that ran other suites first, one Disconnect under the
    # sanitizers was blocked 671 ms (where alone it stays under 400).
    if(DEFINED "vm_cost_${VM_PROGRAM}:${suite}" OR suite MATCHES "Silent|Rebuild")
      vm_add_suite_test("${suite}")
      continue()
    endif()
    string(LENGTH "${suite}" chars)
    math(EXPR group_chars "${group_chars} + ${chars} + 1")
    list(APPEND group "${suite}")
    list(LENGTH group n)
    # The name also names the JUnit file, which a file system keeps under 255 characters.
    if(n GREATER_EQUAL VM_GROUP OR group_chars GREATER 160)
      vm_add_suite_test("${group}")
      set(group)
      set(group_chars 0)
    endif()
  endif()
endforeach()
if(group)
  vm_add_suite_test("${group}")
endif()

# Every suite line of the listing was read. A CMake list keeps an unbalanced '[' open across its ';'
# separators, so a listed parameter printed with one (e.g. "# GetParam() = [1, 2") swallows the lines
# after it, and their suites would never be registered.
string(REGEX MATCHALL "\n[^ #\n][^ \n]*\\.(\n|$| )" suite_lines "\n${listing}")
list(LENGTH suite_lines suites_listed)
if(NOT suites_read EQUAL suites_listed)
  message(FATAL_ERROR "${VM_PROGRAM}: ${suites_listed} suites listed but ${suites_read} read from the "
    "listing: a line holds an unbalanced '[' or ']' (a parameter or type printed with one?), which hides "
    "the lines after it. Print that parameter without the bracket (a name generator, PrintTo).")
endif()
