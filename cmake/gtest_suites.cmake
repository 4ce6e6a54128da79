# Included by ctest whenever a test binary is newer than its list (see
# korvane_test_suites): lists its cases and writes the ctest entries, one per
# suite. Every case started as a process of its own spent more on the
# sanitizers' start and exit than on its work; a suite shares one process.
# Suites reading the sample files keep one entry per case: they are slow, and
# the note on skipped sample tests counts their cases.
#
# Input, from the file PARAMS: EXE, OUT, LABEL, PROPS (further test properties).
include("${PARAMS}")
unset(_suite)

execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests: ${_rc}\n${_out}${_err}")
endif()

# Bracket arguments as guards: suite and case names are plain identifiers,
# parameter values after '#' are dropped.
function(_quote out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_suites)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    set(_cases_${_suite})
  elseif(_line MATCHES "^  ([^ ]+)" AND DEFINED _suite)
    list(APPEND _cases_${_suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A suite's entry is skipped only when every case in it skipped and none
# failed: gtest's summary then ends with the list of skipped cases.
set(_all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
# Each entry runs through tools/run-test.sh, which repeats a run only where
# LeakSanitizer's tracer itself crashed.
set(_run "[==[${CMAKE_CURRENT_LIST_DIR}/../tools/run-test.sh]==]")
set(_script "")
foreach(_suite IN LISTS _suites)
  set(_labels "${LABEL}")
  if(_suite MATCHES "Corpus")
    list(APPEND _labels corpus)
    foreach(_case IN LISTS _cases_${_suite})
      _quote(_name "${_suite}.${_case}")
      string(APPEND _script
        "add_test(${_name} ${_run} \"${EXE}\" [==[--gtest_filter=${_suite}.${_case}]==])\n"
        "set_tests_properties(${_name} PROPERTIES LABELS \"${_labels}\" "
        "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${PROPS})\n")
    endforeach()
  else()
    _quote(_name "${_suite}")
    string(APPEND _script
      "add_test(${_name} ${_run} \"${EXE}\" [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties(${_name} PROPERTIES LABELS \"${_labels}\" "
      "SKIP_REGULAR_EXPRESSION [==[${_all_skipped}]==] ${PROPS})\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${_script}")
