# Included by CTest (see altivarden_tests): registers one test per GoogleTest suite of one test executable.
#
# A suite's cases run in one process, so a test executable starts once per suite instead of once per case; gtest
# still prints each case's name and result, so a failure names the case. The test is called <executable>:<suite>:
# suites of the same name live in different executables. The listing is kept next to the executable and made
# again only when the executable changed.
#
# In: _exe, _target, _labels, _env, _serial (suites that run alone), _launcher (a program that runs the test, or
# empty), _workdir, _listing, _cmake, _self (set by the executable's include file, _self).

# Each case may take as long as a case did when it had a process of its own; a suite as a whole gets that per case.
set(_case_timeout 300)

if(NOT EXISTS "${_exe}")
    add_test("${_target}:NOT_BUILT" "${_target}_NOT_BUILT")
elseif(NOT EXISTS "${_listing}" OR "${_exe}" IS_NEWER_THAN "${_listing}" OR "${_self}" IS_NEWER_THAN "${_listing}"
       OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_listing}")
    # The listing needs no display and no leak check; the tests' own environment is set per test.
    execute_process(
        COMMAND "${_cmake}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "${_exe}" --gtest_list_tests
        WORKING_DIRECTORY "${_workdir}"
        TIMEOUT 120
        RESULT_VARIABLE _rc
        OUTPUT_VARIABLE _out
        ERROR_VARIABLE _err)
    set(_script "")
    if(NOT _rc EQUAL 0)
        # A test that fails with the listing's output, so that the rest of the run goes on.
        file(REMOVE "${_listing}")
        add_test("${_target}:LISTING_FAILED" "${_exe}" --gtest_list_tests)
        set_tests_properties("${_target}:LISTING_FAILED" PROPERTIES
            LABELS "${_labels}" ENVIRONMENT "${_env}" WORKING_DIRECTORY "${_workdir}")
    else()
        # Parameter values in the comments may hold any character: keep the names only.
        string(REGEX REPLACE "[ \t]*#[^\n]*" "" _out "${_out}")
        string(REGEX REPLACE "[;\\[\\]]" "_" _out "${_out}")
        string(REPLACE "\n" ";" _lines "${_out}")
        set(_suites "")
        foreach(_line IN LISTS _lines)
            if(_line MATCHES "^([^ \t].*)\\.$")
                set(_suite "${CMAKE_MATCH_1}")
                list(APPEND _suites "${_suite}")
                set(_cases_${_suite} 0)
                set(_enabled_${_suite} 0)
            elseif(_line MATCHES "^  +([^ \t]+)" AND DEFINED _suite)
                math(EXPR _cases_${_suite} "${_cases_${_suite}} + 1")
                if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT _suite MATCHES "^DISABLED_|/DISABLED_")
                    math(EXPR _enabled_${_suite} "${_enabled_${_suite}} + 1")
                endif()
            endif()
        endforeach()
        set(_launch "")
        if(_launcher)
            set(_launch "[==[${_launcher}]==]")
        endif()
        foreach(_suite IN LISTS _suites)
            set(_name "${_target}:${_suite}")
            set(_n ${_enabled_${_suite}})
            if(_n EQUAL 0)
                set(_n 1)
            endif()
            math(EXPR _timeout "${_case_timeout} * ${_n}")
            string(APPEND _script
                "add_test([==[${_name}]==] ${_launch} [==[${_exe}]==] [==[--gtest_filter=${_suite}.*]==])\n"
                "set_tests_properties([==[${_name}]==] PROPERTIES LABELS [==[${_labels}]==] "
                "ENVIRONMENT [==[${_env}]==] WORKING_DIRECTORY [==[${_workdir}]==] TIMEOUT ${_timeout} "
                # Without timings from an earlier run, CTest starts the costly suites first.
                "COST ${_enabled_${_suite}})\n")
            list(FIND _serial "${_suite}" _alone)
            if(NOT _alone EQUAL -1)
                string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
            endif()
            if(_enabled_${_suite} EQUAL 0)
                string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES DISABLED TRUE)\n")
            elseif(_enabled_${_suite} EQUAL 1)
                # A lone case that skips shows as skipped, as it did when each case was a test of its own.
                string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES "
                    "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] 1 test]==])\n")
            endif()
        endforeach()
        file(WRITE "${_listing}" "${_script}")
    endif()
endif()
if(EXISTS "${_listing}")
    include("${_listing}")
endif()
