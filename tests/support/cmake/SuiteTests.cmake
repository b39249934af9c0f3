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

# The longest suites, with their seconds in the sanitizer build (measured 2026-12-18, a whole run at
# -j8 on a machine loaded to about 40; the family reports' rows, which only the optimised build runs,
# with their seconds there): each runs alone, and on a machine with no timings of an
# earlier run (a clean CI clone) they start first instead of ending the run alone. Whole window walks
# and tables, the silent node's cancels, the TFTP peer's own retransmits and the census rows.
# "xN" runs a suite in N shards, each a process of its own with GoogleTest's sharding (every case in
# exactly one shard, dealt in turn): a table of tens of rows in one process took minutes and ended
# the run alone while the other cores stood idle. Each shard's cost is its share of the suite's.
foreach(entry
    "test_tesk:TestWindows/NodeStateCensus=2680x16" "test_tesk:Roads/ModelRoadsNotRead=700x6"
    "test_tesk:EditedRows/SettingsNotRead=800x3" "test_tesk:Identifications/SettingsNotRead=750x3"
    "test_tesk:RadioHop/SettingsNotRead=600x4" "test_tesk:Rows/ReadWindows=470x4"
    "test_tesk:FamilyRows/ReadWindows=420x4" "test_tesk:TestWindowFamilyRows/ReadWindows=420x4"
    "test_tesk:ConfigurationReportRow/ReadWindows=360x2" "test_tesk:TestWindowRows/ReadWindows=350x3"
    "test_tesk:NodeWide/SettingsNotRead=340x3" "test_tesk:Windows/TestWindowEdits=280x3"
    "test_tesk:CommissioningWizardRow/ReadWindows=220x2" "test_tesk:RoadsByWindows/CloseRoads=200x2"
    "test_tesk:Wizard/NodeStateCensusWizardSteps=240x2" "test_tesk:CwzRadioFlow=180x2"
    "test_tesk:NodeSheets/SettingsNotRead=250x2"
    "test_tesk:UnitSheets/SettingsNotRead=190" "test_tesk:Menus/TestWindowTexts=140"
    "test_tesk:LoopbackWindow=130"
    "test_tesk:Menus/HelpEveryWindow=130" "test_tesk:Menus/WindowPlacement=120"
    "test_tesk:Configuration/SilentNodeCancel=105" "test_tesk:Binders/NotReadControls=105"
    "test_tesk:WindowRefresh/SilentNodeCancel=100" "test_tesk:Profiles/CwzUntouched=97"
    "test_tesk:WizardRows/ReadWindows=96" "test_tesk:Operations/SwmSilentOperation=83"
    "test_tesk:Windows/StoppedScans=81" "test_tesk:Menus/WindowPlacementOnShrink=81"
    "test_medrin_ui:DiagnosticMonitoring/NodeStateCensusDiagnostic=79"
    "test_medrin_ui:DiagnosticOuLoop/NodeStateCensusDiagnostic=78" "test_tesk:Controls/UnreadControls=76"
    "test_tesk:Operations/SwmSilentRefresh=70" "test_medrin_ui:DiagnosticPrbs/NodeStateCensusDiagnostic=69"
    "test_medrin_ui:DiagnosticSquelch/NodeStateCensusDiagnostic=64"
    "test_tesk:CommissioningReportRow/ReadWindows=61" "test_tftp:TftpInterop=45" "test_tesk:SwmSilentFlow=38"
    "test_tesk:FamilyReportFarHopsRow/ReadWindows=113x2" "test_tesk:FamilyReportTreskRow/ReadWindows=65x2"
    "test_tesk:SwmSimFlow=13")
  string(REGEX MATCH "^(.*)=([0-9]+)(x([0-9]+))?$" vm_entry "${entry}")
  set("vm_cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_4)
    set("vm_shards_${CMAKE_MATCH_1}" "${CMAKE_MATCH_4}")
  endif()
endforeach()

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
      math(EXPR cost "${vm_cost_${name}} / ${shards}")
      set_tests_properties("${test}" PROPERTIES COST "${cost}")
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
    # A table of windows or node states (ReadWindows, NodeStateCensus) runs alone as well: one grouped
    # with short suites made that group the run's longest test.
    if(DEFINED "vm_cost_${VM_PROGRAM}:${suite}" OR suite MATCHES "Silent|Rebuild|ReadWindows$|NodeStateCensus")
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
