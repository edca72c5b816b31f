# The tool's tests: its library's cases, and the built program itself.
include(${PROJECT_SOURCE_DIR}/cmake/VarnokTesting.cmake)

set(fdi_tests_dir ${CMAKE_CURRENT_LIST_DIR})
set(fdi_tests_binary_dir ${PROJECT_BINARY_DIR}/tools/fdi/tests)

file(GLOB fdi_tool_tests CONFIGURE_DEPENDS ${fdi_tests_dir}/*_test.cpp)
varnok_add_gtest(fdi_tool_tests ${fdi_tool_tests} LIBRARIES fdi_tool)
set_target_properties(fdi_tool_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${fdi_tests_binary_dir})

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
varnok_needs_wine(fdi_cli_version fdi_cli_help fdi_cli_unknown_command fdi_cli_new fdi_cli_info
                  fdi_cli_check fdi_cli_preview)
