# Run by ctest as a script (cmake -P): feeds SuiteTests.cmake fake listings of a test program and
# checks what it registers. A listing it cannot read whole must fail the registration loudly, never
# leave a suite out while ctest passes.
#
# -DSUITE_TESTS=<SuiteTests.cmake> -DWORK=<scratch folder>

# A folder of its own: two ctest runs of one build tree side by side must not share it.
string(RANDOM LENGTH 10 run)
set(WORK "${WORK}/${run}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Registers listing as the program's own output and runs the registration as ctest would; sets
# <prefix>_rc, <prefix>_out (its messages) and <prefix>_tests (one "name|arguments" per test).
function(register prefix listing)
  set(dir "${WORK}/${prefix}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/listing.txt" "${listing}")
  file(WRITE "${dir}/program" "#!/bin/sh\ncat '${dir}/listing.txt'\n")
  file(CHMOD "${dir}/program" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${dir}/run.cmake" "
function(add_test name)
  set(args \"\${ARGN}\")
  string(REPLACE \";\" \" \" args \"\${args}\")
  file(APPEND \"${dir}/tests.txt\" \"\${name}|\${args}\\n\")
endfunction()
function(set_tests_properties)
endfunction()
set(VM_EXE \"${dir}/program\")
set(VM_PROGRAM \"fake\")
set(VM_REPORT_DIR \"${dir}/reports\")
set(VM_TIMEOUT 60)
set(VM_GROUP 3)
include(\"${SUITE_TESTS}\")
")
  file(WRITE "${dir}/tests.txt" "")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${dir}/run.cmake"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(STRINGS "${dir}/tests.txt" tests)
  set(${prefix}_rc "${rc}" PARENT_SCOPE)
  set(${prefix}_out "${out}${err}" PARENT_SCOPE)
  set(${prefix}_tests "${tests}" PARENT_SCOPE)
endfunction()

# Fails the check (going on with the next) unless the condition in ARGN holds.
macro(expect what)
  if(NOT (${ARGN}))
    message(SEND_ERROR "failed: ${what}")
  endif()
endmacro()

# Four plain suites, a typed one and a parameterized one whose values print with balanced brackets.
register(good "Alpha.\n  One\n  Two\nBeta.\n  One\nTyped/0.  # TypeParam = int\n  One\nRows/Param.\n  \
Case/0  # GetParam() = [1, 2]\n  Case/1  # GetParam() = [3]\nGamma.\n  One\nDISABLED_Off.\n  One\nDelta.\n  One\n")
expect("a sound listing registers (${good_out})" good_rc EQUAL 0)
set(filters "${good_tests}")
list(JOIN filters "\n" filters)
foreach(suite Alpha Beta Typed/0 Rows/Param Gamma Delta)
  string(FIND "${filters}" "${suite}.*" at)
  expect("suite ${suite} is registered: ${filters}" NOT at EQUAL -1)
endforeach()
string(FIND "${filters}" "DISABLED_Off" at)
expect("a disabled suite is not registered: ${filters}" at EQUAL -1)

# A typed suite whose name holds a '-' (as a type's name may): in the group's filter it would begin
# the negative patterns.
register(dash "Alpha.\n  One\nTyped/Some-Type.  # TypeParam = Some\n  One\nBeta.\n  One\n")
expect("a suite name with a '-' fails the registration" NOT dash_rc EQUAL 0)
string(FIND "${dash_out}" "Typed/Some-Type" at)
expect("the failure names the suite: ${dash_out}" NOT at EQUAL -1)

# A parameter printed with an unbalanced '[': the lines after it would read as one list element.
register(bracket
  "Alpha.\n  One\nRows/Param.\n  Case/0  # GetParam() = [1, 2\n  Case/1  # GetParam() = 3\nBeta.\n  One\nGamma.\n  One\n")
expect("an unbalanced '[' fails the registration" NOT bracket_rc EQUAL 0)
string(FIND "${bracket_out}" "unbalanced '['" at)
expect("the failure says why: ${bracket_out}" NOT at EQUAL -1)
file(REMOVE_RECURSE "${WORK}")
