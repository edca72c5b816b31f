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
set_tests_properties(fdi_cli_version PROPERTIES PASS_REGULAR_EXPRESSION "(^|\n)fdi ${PROJECT_VERSION}")
add_test(NAME fdi_cli_help COMMAND fdi --help)
set_tests_properties(fdi_cli_help PROPERTIES PASS_REGULAR_EXPRESSION "convert.*normalize")
add_test(NAME fdi_cli_unknown_command COMMAND fdi frobnicate)
set_tests_properties(fdi_cli_unknown_command PROPERTIES WILL_FAIL TRUE)
# The folder stays from run to run: the outputs are replaced (--force).
add_test(NAME fdi_cli_new COMMAND fdi new ${cli_dir}/blank.fdi --cylinders 40 --label SMOKE --force)
set_tests_properties(fdi_cli_new PROPERTIES FIXTURES_SETUP fdi_blank)
add_test(NAME fdi_cli_info COMMAND fdi info ${cli_dir}/blank.fdi)
set_tests_properties(fdi_cli_info PROPERTIES FIXTURES_REQUIRED fdi_blank
  PASS_REGULAR_EXPRESSION "label +\"SMOKE   \".*disk type +0x17 \\(40 cylinders, 2 sides\\)")
add_test(NAME fdi_cli_check COMMAND fdi check ${cli_dir})
set_tests_properties(fdi_cli_check PROPERTIES FIXTURES_REQUIRED fdi_blank
  PASS_REGULAR_EXPRESSION "1 image, .*1 good, 0 bad")
add_test(NAME fdi_cli_preview COMMAND fdi preview --plugin ${cli_dir}/preview.bmp --force)
set_tests_properties(fdi_cli_preview PROPERTIES PASS_REGULAR_EXPRESSION "98,358 bytes")
add_test(NAME fdi_cli_version_short COMMAND fdi -v)
set_tests_properties(fdi_cli_version_short PROPERTIES
  PASS_REGULAR_EXPRESSION "(^|\n)fdi ${PROJECT_VERSION}")
# The checksums against the system's programs, on the real samples.
if(NOT CMAKE_CROSSCOMPILING AND EXISTS ${VARNOK_SAMPLES_DIR})
  add_test(NAME fdi_cli_digests
    COMMAND sh ${fdi_tests_dir}/cli_digests.sh $<TARGET_FILE:fdi> ${VARNOK_SAMPLES_DIR})
  set_tests_properties(fdi_cli_digests PROPERTIES FAIL_REGULAR_EXPRESSION "FAILED")
endif()
# Names in Cyrillic, Latin-1 and CJK on the command line of the program
# itself (under Wine: fdi.exe's UTF-16 command line and wide file functions).
add_test(NAME fdi_cli_names
  COMMAND sh ${fdi_tests_dir}/cli_names.sh ${fdi_tests_binary_dir}/cli-names $<TARGET_FILE:fdi>
          ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(fdi_cli_names PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
varnok_needs_wine(fdi_cli_version fdi_cli_help fdi_cli_unknown_command fdi_cli_new fdi_cli_info
                  fdi_cli_check fdi_cli_preview fdi_cli_version_short fdi_cli_names)
# Every example of the README and the manual page, on sample files made by
# fdi itself (under Wine: fdi.exe).
add_test(NAME fdi_cli_doc_examples
  COMMAND sh ${fdi_tests_dir}/doc_examples.sh ${fdi_tests_binary_dir}/doc-examples
          $<TARGET_FILE:fdi> ${PROJECT_SOURCE_DIR}/tools/fdi/README.md
          ${PROJECT_SOURCE_DIR}/packaging/fdi.1 ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(fdi_cli_doc_examples PROPERTIES
  PASS_REGULAR_EXPRESSION "examples of the README and the manual page work"
  FAIL_REGULAR_EXPRESSION "FAILED")
varnok_needs_wine(fdi_cli_doc_examples)
# Ctrl-C (SIGINT) and SIGTERM in a batch convert, to the program itself
# (under Wine: fdi.exe, whose console control handler Wine calls).
add_test(NAME fdi_cli_interrupt
  COMMAND bash ${fdi_tests_dir}/cli_interrupt.sh ${fdi_tests_binary_dir}/cli-interrupt
          $<TARGET_FILE:fdi> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(fdi_cli_interrupt PROPERTIES
  PASS_REGULAR_EXPRESSION "an interrupted batch stops cleanly" FAIL_REGULAR_EXPRESSION "FAILED"
  TIMEOUT 300)
varnok_needs_wine(fdi_cli_interrupt)
