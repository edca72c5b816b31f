# The tool's tests, after tests/ has made GoogleTest available.
include(GoogleTest)
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()

set(fdi_tests_dir ${CMAKE_CURRENT_LIST_DIR})
set(fdi_tests_binary_dir ${PROJECT_BINARY_DIR}/tools/fdi/tests)
get_filename_component(fdi_samples_dir ${PROJECT_SOURCE_DIR}/../shared/samples ABSOLUTE)

file(GLOB fdi_tool_tests CONFIGURE_DEPENDS ${fdi_tests_dir}/*_test.cpp)
add_executable(fdi_tool_tests ${fdi_tool_tests})
target_link_libraries(fdi_tool_tests PRIVATE fdi_tool GTest::gtest_main)
target_compile_definitions(fdi_tool_tests PRIVATE
  VARNOK_SAMPLES_DIR="${fdi_samples_dir}"
  VARNOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(fdi_tool_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${fdi_tests_binary_dir})
if(WIN32)
  target_link_options(fdi_tool_tests PRIVATE -static -static-libgcc -static-libstdc++)
endif()
gtest_discover_tests(fdi_tool_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     WORKING_DIRECTORY ${PROJECT_BINARY_DIR})

# The built program itself, natively and under Wine.
set(cli_dir ${fdi_tests_binary_dir}/cli)
file(MAKE_DIRECTORY ${cli_dir})
add_test(NAME fdi_cli_version COMMAND fdi --version)
set_tests_properties(fdi_cli_version PROPERTIES PASS_REGULAR_EXPRESSION "^fdi ${PROJECT_VERSION}")
add_test(NAME fdi_cli_help COMMAND fdi --help)
set_tests_properties(fdi_cli_help PROPERTIES PASS_REGULAR_EXPRESSION "convert.*normalize")
add_test(NAME fdi_cli_unknown_command COMMAND fdi frobnicate)
set_tests_properties(fdi_cli_unknown_command PROPERTIES WILL_FAIL TRUE)
add_test(NAME fdi_cli_new COMMAND fdi new ${cli_dir}/blank.fdi --cylinders 40 --label SMOKE)
set_tests_properties(fdi_cli_new PROPERTIES FIXTURES_SETUP fdi_blank)
add_test(NAME fdi_cli_info COMMAND fdi info ${cli_dir}/blank.fdi)
set_tests_properties(fdi_cli_info PROPERTIES FIXTURES_REQUIRED fdi_blank
  PASS_REGULAR_EXPRESSION "label +\"SMOKE   \".*disk type +0x17 \\(40 cylinders, 2 sides\\)")
add_test(NAME fdi_cli_check COMMAND fdi check ${cli_dir})
set_tests_properties(fdi_cli_check PROPERTIES FIXTURES_REQUIRED fdi_blank
  PASS_REGULAR_EXPRESSION "1 image, .*1 good, 0 bad")
add_test(NAME fdi_cli_preview COMMAND fdi preview ${cli_dir}/preview.bmp)
set_tests_properties(fdi_cli_preview PROPERTIES PASS_REGULAR_EXPRESSION "98,358 bytes")
