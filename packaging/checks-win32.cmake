# The checks of the Windows release zip (included by packaging.cmake): the
# zip as made, and copies with the faults a release could have, each of which
# the check must name.

set(check_zip bash ${VARNOK_PACKAGING_DIR}/check-zip.sh ${CMAKE_OBJDUMP} ${CMAKE_OBJCOPY}
    ${CMAKE_RC_COMPILER})
set(zip_ok "a good release")

# A DLL with the plug-in's exports and a fifth one, an import from USER32 and
# no version resource.
add_library(package_probe SHARED ${VARNOK_PACKAGING_DIR}/probe.cpp
            ${VARNOK_PACKAGING_DIR}/probe.def)
set_target_properties(package_probe PROPERTIES PREFIX "")
target_link_options(package_probe PRIVATE -Wl,--kill-at)

# A debug folder whose Varnok.dll.debug is another file's debug information.
set(stale_debug ${check_dir}/stale-debug)
add_custom_command(
  OUTPUT ${stale_debug}/Varnok.dll.debug
  COMMAND ${CMAKE_COMMAND} -E copy ${bin}/debug/fdi.exe.debug ${stale_debug}/Varnok.dll.debug
  DEPENDS ${bin}/debug/fdi.exe.debug
  VERBATIM)
add_custom_target(package_check_files ALL DEPENDS ${stale_debug}/Varnok.dll.debug package_probe)

# zip_case(<name> <version> <debug folder> <what the check prints> [EDIT...])
#   The zip check with the version and debug folder it is given, on the zip
#   or, with EDITs, on a copy that edit-package.sh makes.
function(zip_case name version debug_dir expect)
  set(test Package.Win32Zip.${name})
  if(ARGN)
    set(case_zip ${check_dir}/${name}/${package_name}.zip)
    add_test(NAME ${test}
             COMMAND bash ${VARNOK_PACKAGING_DIR}/edit-package.sh ${packages} ${case_zip} ${ARGN} --
                     ${check_zip} ${case_zip} ${version} ${debug_dir})
  else()
    add_test(NAME ${test} COMMAND ${check_zip} ${packages} ${version} ${debug_dir})
  endif()
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED varnok_packages
                       PASS_REGULAR_EXPRESSION "${expect}")
  if(NOT expect STREQUAL zip_ok)
    set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "${zip_ok}")
  endif()
endfunction()

set(v ${PROJECT_VERSION})
set(d ${bin}/debug)
string(REPLACE "." ", " v_numbers "${v}")
#        name               version debug folder    what the check prints                                edits
zip_case(Release            ${v}    ${d}            "${zip_ok}")
zip_case(UnstrippedPlugin   ${v}    ${d}            "Varnok.dll: debug sections: \\.debug"               Varnok.dll=$<TARGET_FILE:Varnok>)
zip_case(SymbolTable        ${v}    ${d}            "fdi.exe: a symbol table"                           fdi.exe=$<TARGET_FILE:fdi>)
zip_case(StaleDebugFile     ${v}    ${stale_debug}  "Varnok.dll: .*Varnok.dll.debug is not its debug file")
zip_case(NoDebugFile        ${v}    ${check_dir}    "fdi.exe: no fdi.exe.debug in")
zip_case(OtherVersion       9.9.9   ${d}            "Varnok.dll: FILEVERSION ${v_numbers}, 0, not 9, 9, 9, 0")
zip_case(ToolMissing        ${v}    ${d}            "Varnok-${v}-win32/fdi.exe is missing"              -fdi.exe)
zip_case(PageMissing        ${v}    ${d}            "Varnok-${v}-win32/varnok.html is missing"          -varnok.html)
zip_case(PicturesMissing    ${v}    ${d}            "Varnok-${v}-win32/docs/preview.png is missing"     -docs/preview.png)
zip_case(RuntimeDllBeside   ${v}    ${d}            "libstdc\\+\\+-6.dll is not a release file"          libstdc++-6.dll=$<TARGET_FILE:package_probe>)
zip_case(ToolAsPlugin       ${v}    ${d}            "Varnok.dll: exports \\(0 entries\\)"                Varnok.dll=${bin}/release/fdi.exe)
zip_case(FifthExport        ${v}    ${d}            "Varnok.dll: exports \\(5 entries\\)"                Varnok.dll=$<TARGET_FILE:package_probe>)
zip_case(ThirdDllImport     ${v}    ${d}            "Varnok.dll: imports from user32.dll"               Varnok.dll=$<TARGET_FILE:package_probe>)
zip_case(NoVersionResource  ${v}    ${d}            "Varnok.dll: no version resource"                   Varnok.dll=$<TARGET_FILE:package_probe>)
