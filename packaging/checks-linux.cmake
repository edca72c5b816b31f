# The checks of the Linux packages of fdi (included by packaging.cmake): the
# .deb and the .tar.gz as made, the .deb installed and removed, the manual page
# and the bash completion against fdi's help; and for each check, copies with
# the faults it must name.

set(check_package bash ${VARNOK_PACKAGING_DIR}/check-linux-package.sh ${CMAKE_OBJDUMP}
    ${CMAKE_OBJCOPY})
set(check_manpage bash ${VARNOK_PACKAGING_DIR}/check-manpage.sh $<TARGET_FILE:fdi>)
set(check_completion bash ${VARNOK_PACKAGING_DIR}/check-completion.sh $<TARGET_FILE:fdi>)
set(with_fault bash ${VARNOK_PACKAGING_DIR}/with-fault.sh)
set(manpage ${VARNOK_PACKAGING_DIR}/fdi.1)
set(completion ${VARNOK_PACKAGING_DIR}/fdi.bash-completion)
set(v ${PROJECT_VERSION})
set(d ${bin}/debug)
set(ok_package "a good release")
set(ok_manpage "names every command and option of fdi's help")
set(ok_completion "offers every command, option and value of fdi's help")

# check_case(<test> <what a good one prints> <what the check prints> <command>...)
function(check_case test ok expect)
  add_test(NAME ${test} COMMAND ${ARGN})
  set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${expect}")
  if(NOT expect STREQUAL ok)
    set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "${ok}")
  endif()
endfunction()

# package_case(<test> <what the check prints> <package> <version> <debug folder> [EDIT...])
#   The check of a package or, with EDITs, of a copy that edit-package.sh makes.
function(package_case test expect package version debug_dir)
  if(ARGN)
    get_filename_component(name ${package} NAME)
    set(copy ${check_dir}/${test}/${name})
    check_case(${test} "${ok_package}" "${expect}"
               bash ${VARNOK_PACKAGING_DIR}/edit-package.sh ${package} ${copy} ${ARGN} --
               ${check_package} ${copy} ${version} ${debug_dir})
  else()
    check_case(${test} "${ok_package}" "${expect}" ${check_package} ${package} ${version} ${debug_dir})
  endif()
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED varnok_packages)
endfunction()

foreach(kind deb tgz)
  if(kind STREQUAL "deb")
    set(package ${deb})
    set(p usr/)  # the paths in a .deb, under its root
    set(shown ./usr/)
    set(not_executable "./usr/bin/fdi: -rw-r--r-- root/root, not -rwxr-xr-x root/root")
  else()
    set(package ${tgz})
    set(p "")  # the paths in the tarball, under its top folder
    set(shown ${package_name}/)
    set(not_executable "bin/fdi is not executable")
  endif()
  set(t Package.Linux.${kind})
  set(man ${p}share/man/man1/fdi.1.gz)
  #            test                     what the check prints                                  package, version, debug folder, edits
  package_case(${t}.Release             "${ok_package}"                                       ${package} ${v} ${d})
  package_case(${t}.OtherVersion        "fdi --version shows \"fdi ${v}\", not \"fdi 9.9.9\"" ${package} 9.9.9 ${d})
  package_case(${t}.NoDebugFile         "fdi: no fdi.debug in"                                ${package} ${v} ${check_dir})
  package_case(${t}.UnstrippedTool      "fdi: debug sections: \\.debug"                       ${package} ${v} ${d} ${p}bin/fdi=$<TARGET_FILE:fdi>)
  package_case(${t}.ToolNotExecutable   "${not_executable}"                                   ${package} ${v} ${d} ${p}bin/fdi:0644)
  package_case(${t}.ManPageMissing      "${shown}share/man/man1/fdi.1.gz is missing"          ${package} ${v} ${d} -${man})
  package_case(${t}.ManPageUncompressed "fdi.1.gz is not gzip-compressed"                     ${package} ${v} ${d} ${man}=${manpage})
  package_case(${t}.PageMissing         "${shown}share/varnok/varnok.html is missing"         ${package} ${v} ${d} -${p}share/varnok/varnok.html)
  package_case(${t}.PageWithoutCore     "varnok.html: not the page \\(no WebAssembly inside\\)" ${package} ${v} ${d} ${p}share/varnok/varnok.html=${PROJECT_SOURCE_DIR}/web/page/index.html)
  package_case(${t}.ProjectReadme       "README.md is not fdi's own README"                    ${package} ${v} ${d} ${p}share/doc/varnok-fdi/README.md=${PROJECT_SOURCE_DIR}/README.md)
  package_case(${t}.DebugFileBeside     "${shown}bin/fdi.debug is not a release file"         ${package} ${v} ${d} ${p}bin/fdi.debug=${d}/fdi.debug)
endforeach()

add_test(NAME Package.Linux.deb.InstallsAndRemoves
         COMMAND bash ${VARNOK_PACKAGING_DIR}/install-deb.sh ${deb} ${v})
set_tests_properties(Package.Linux.deb.InstallsAndRemoves PROPERTIES
  FIXTURES_REQUIRED varnok_packages PASS_REGULAR_EXPRESSION "installs, runs and is removed"
  SKIP_REGULAR_EXPRESSION "^skipped: ")

# The manual page and the completion, and copies with one fault each, made by
# with-fault.sh with a sed script.
# fault_case(<test> <good one> <what the check prints> <file> <sed script> <check>...)
function(fault_case test ok expect file script)
  get_filename_component(name ${file} NAME)
  check_case(${test} "${ok}" "${expect}"
             ${with_fault} ${file} ${check_dir}/${test}/${name} ${script} ${ARGN})
endfunction()

set(m Package.ManPage)
set(c Package.Completion)
#          test                  good one           what the check prints                       page and check
check_case(${m}.NamesFdiHelp     "${ok_manpage}"    "${ok_manpage}"                             ${check_manpage} ${manpage})
#          test                  good one           what the check prints                       page, fault, check
fault_case(${m}.OptionLeftOut    "${ok_manpage}"    "convert: no item for --lossy"              ${manpage} [[/^\.B \\-\\-lossy$/d]] ${check_manpage})
fault_case(${m}.CommandLeftOut   "${ok_manpage}"    "no heading for the command \"normalize\""  ${manpage} [[s/^\.SS "normalize/.SS "normalise/]] ${check_manpage})
fault_case(${m}.ValueLeftOut     "${ok_manpage}"    "new: --to: no value scl"                   ${manpage} [[/^\.SS "new/,$s/^\.BR scl ,$/.BR sc ,/]] ${check_manpage})
fault_case(${m}.FdiOptionLeftOut "${ok_manpage}"    "OPTIONS: no item for --version"            ${manpage} [[s/^\.B \\-\\-version$/.B \\-\\-verbose/]] ${check_manpage})
fault_case(${m}.Malformed        "${ok_manpage}"    "man warns: .*macro 'ZZ'"                   ${manpage} [[$a .ZZ]] ${check_manpage})
#          test                  good one           what the check prints                       completion and check
check_case(${c}.OffersFdiHelp    "${ok_completion}" "${ok_completion}"                          ${check_completion} ${completion})
#          test                  good one           what the check prints                       completion, fault, check
fault_case(${c}.CommandLeftOut   "${ok_completion}" "fdi <TAB> offers \"[^\"]*\", not \"[^\"]*normalize" ${completion} [[s/info check dupes convert normalize preview new/info check dupes convert preview new/]] ${check_completion})
fault_case(${c}.OptionLeftOut    "${ok_completion}" "fdi check -<TAB> offers \"--help --json -h\"" ${completion} [[s/options='--json --threads --warnings'/options='--json'/]] ${check_completion})
fault_case(${c}.ValueLeftOut     "${ok_completion}" "fdi new --to <TAB> offers \"fdi scl trd\"" ${completion} [[s/'fdi trd scl udi hfe'/'fdi trd scl'/]] ${check_completion})
fault_case(${c}.AnyFileForImage  "${ok_completion}" "fdi info <TAB> offers \"B.TRD a.fdi c.scl d.txt" ${completion} [[s/_filedir '@(fdi|trd|scl|td0|udi|hfe)'/_filedir/]] ${check_completion})
