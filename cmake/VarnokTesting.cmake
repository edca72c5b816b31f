# Test registration for every tests folder of the project.
#
# VARNOK_SAMPLES_DIR (cache): real disk images made by other programs, kept
#   outside the project; the tests that need one of them skip without it.
#
# varnok_add_gtest(<target> <source>... [LIBRARIES <library>...] [FILTER <pattern>])
#   A GoogleTest program linked with gtest_main and the libraries, and its
#   tests (varnok_gtest_tests).
#
# varnok_gtest_tests(<target> [FILTER <pattern>])
#   Registers the cases of a GoogleTest program with ctest (only those that
#   match the --gtest_filter pattern, when given). Natively every case is a
#   ctest test of its own. Under Wine a process start costs far more than a
#   case, so the program is one ctest test, named after the target, that runs
#   all its cases in one process and writes each one's result to
#   <build>/gtest-results/<test>.xml, where scripts/test-summary.pl counts
#   them.
#
# varnok_gtest_xml_command(<variable> <test> <command>...)
#   The command line of a ctest test <test> that runs a GoogleTest program
#   through <command> (which passes on the arguments it is given) and writes
#   the cases' results where varnok_gtest_tests puts them.
#
# varnok_needs_wine(<test>...)
#   Tests that run a Windows program under Wine: they start once the fixture
#   test WineStart has brought up this build's Wine prefix and server, and
#   skip the start-up checks of wine-run.sh.

include(GoogleTest)

get_filename_component(_varnok_default_samples ${PROJECT_SOURCE_DIR}/../shared/samples ABSOLUTE)
set(VARNOK_SAMPLES_DIR ${_varnok_default_samples} CACHE PATH
    "Folder of real disk images made by other programs; tests that need one skip without it")

if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(VARNOK_TESTS_UNDER_WINE ON)
else()
  set(VARNOK_TESTS_UNDER_WINE OFF)
endif()
set(VARNOK_GTEST_RESULTS_DIR ${PROJECT_BINARY_DIR}/gtest-results)

# The Wine start-up, once per ctest run, before every test that needs Wine.
get_property(_varnok_wine_fixture GLOBAL PROPERTY VARNOK_WINE_FIXTURE)
if(VARNOK_TESTS_UNDER_WINE AND NOT _varnok_wine_fixture)
  add_test(NAME WineStart COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
  set_tests_properties(WineStart PROPERTIES FIXTURES_SETUP varnok_wine TIMEOUT 300)
  set_property(GLOBAL PROPERTY VARNOK_WINE_FIXTURE ON)
endif()

# GoogleTest: Debian's package natively; in the cross build, Debian's
# sources built with the cross compiler.
function(_varnok_find_gtest)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED GLOBAL)
  endif()
endfunction()

function(varnok_needs_wine)
  if(VARNOK_TESTS_UNDER_WINE)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED varnok_wine)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT VARNOK_WINE_STARTED=1)
    # The longest of them takes seconds; one that hangs lists Wine's processes
    # before ctest ends it (and runs it again: see the test presets).
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT VARNOK_WINE_WATCH=200)
    set_tests_properties(${ARGN} PROPERTIES TIMEOUT 240)
  endif()
endfunction()

function(varnok_gtest_xml_command variable test)
  file(MAKE_DIRECTORY ${VARNOK_GTEST_RESULTS_DIR})
  set(xml ${VARNOK_GTEST_RESULTS_DIR}/${test}.xml)
  # A result file left from an earlier run must not stand in for this one's;
  # GoogleTest sees the Unix path through Wine's drive Z:.
  set(${variable}
      sh -c [=[xml=$1 && shift && rm -f "$xml" && exec "$@" "--gtest_output=xml:Z:$xml"]=] sh ${xml}
      ${ARGN} PARENT_SCOPE)
endfunction()

function(varnok_gtest_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER" "")
  if(VARNOK_TESTS_UNDER_WINE)
    set(filter)
    if(arg_FILTER)
      set(filter "--gtest_filter=${arg_FILTER}")
    endif()
    varnok_gtest_xml_command(command ${target}
                             ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}> ${filter})
    add_test(NAME ${target} COMMAND ${command} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    varnok_needs_wine(${target})
  else()
    set(filter)
    if(arg_FILTER)
      set(filter TEST_FILTER ${arg_FILTER})
    endif()
    gtest_discover_tests(${target} ${filter} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
endfunction()

function(varnok_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER" "LIBRARIES")
  _varnok_find_gtest()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(${name} PRIVATE
    VARNOK_SAMPLES_DIR="${VARNOK_SAMPLES_DIR}"
    VARNOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(filter)
  if(arg_FILTER)
    set(filter FILTER ${arg_FILTER})
  endif()
  varnok_gtest_tests(${name} ${filter})
endfunction()
