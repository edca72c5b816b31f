# The release packages and their checks. The native and win32 presets (which
# scripts/package.sh builds) include this file at the end of the project's
# project() call, through CMAKE_PROJECT_Varnok_INCLUDE; the rest runs once
# every target is defined.
#
#   Windows build: Varnok-<version>-win32.zip, with Varnok.dll, fdi.exe, the
#     README, the web page varnok.html and the preview pictures.
#   Linux build: varnok-fdi_<version>_<arch>.deb and
#     varnok-fdi-<version>-linux-<processor>.tar.gz, with fdi, its manual page,
#     its bash completion and the web page (share/varnok/varnok.html).
# The web page comes from the web preset's build (build/web), which the
# packages' build runs first.
#
# The binaries in the packages are stripped copies, in <build>/release/, each
# with a debug link to its debug information, kept in <build>/debug/.
# Packages go to <build>/packages/. `cpack` in the build folder makes them,
# and so does the ctest test Package.Create, which the package checks need.

include(GNUInstallDirs)
# Here, in the folder's scope: in a function it would not last.
enable_testing()
cmake_language(DEFER CALL _varnok_packaging)

set(VARNOK_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# A stripped copy of a target's file in <build>/release/ with a debug link to
# its debug information, <build>/debug/<file>.debug.
function(_varnok_release_binary target file)
  set(release ${PROJECT_BINARY_DIR}/release/${file})
  set(debug ${PROJECT_BINARY_DIR}/debug/${file}.debug)
  add_custom_command(
    OUTPUT ${release} ${debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/release ${PROJECT_BINARY_DIR}/debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug} $<TARGET_FILE:${target}>
            ${release}
    DEPENDS ${target}
    COMMENT "Stripping ${file}, its debug information in debug/${file}.debug"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VARNOK_RELEASE_FILES ${release} ${debug})
endfunction()

# The web page, from the web preset's own build folder (emscripten), built
# there first; its copy in <build>/release/.
function(_varnok_web_page)
  set(page ${PROJECT_SOURCE_DIR}/build/web/varnok.html)
  add_custom_target(varnok_web_page_build
    COMMAND sh -c [[cd "$1" && cmake --preset web >/dev/null && cmake --build --preset web]]
            sh ${PROJECT_SOURCE_DIR}
    BYPRODUCTS ${page}
    COMMENT "Building the web page (the web preset)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/release/varnok.html
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/release/varnok.html
    DEPENDS varnok_web_page_build ${page}
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VARNOK_RELEASE_FILES ${PROJECT_BINARY_DIR}/release/varnok.html)
endfunction()

function(_varnok_packaging)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "objcopy and objdump are needed to make the packages")
  endif()
  if(NOT TARGET fdi)
    message(FATAL_ERROR "The packages need the tools (VARNOK_BUILD_TOOLS)")
  endif()
  set(bin ${PROJECT_BINARY_DIR})
  set(src ${PROJECT_SOURCE_DIR})
  set(check_dir ${bin}/package-checks)
  file(MAKE_DIRECTORY ${check_dir})

  set(CPACK_PACKAGE_VENDOR "Varnok")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  # Only the release files: the targets' own install rules (the unstripped
  # binaries, in bin/) are for installing from the build.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${bin};${PROJECT_NAME};release;/")
  set(CPACK_OUTPUT_FILE_PREFIX ${bin}/packages)
  set(CPACK_PACKAGE_CHECKSUM SHA256)
  set(CPACK_STRIP_FILES OFF)

  _varnok_web_page()
  if(WIN32)
    _varnok_release_binary(Varnok Varnok.dll)
    _varnok_release_binary(fdi fdi.exe)
    install(PROGRAMS ${bin}/release/Varnok.dll ${bin}/release/fdi.exe DESTINATION .
            COMPONENT release)
    install(FILES ${src}/README.md ${bin}/release/varnok.html DESTINATION . COMPONENT release)
    install(FILES ${src}/docs/preview.png ${src}/docs/disk-4x.png DESTINATION docs
            COMPONENT release)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME Varnok)
    set(package_name Varnok-${PROJECT_VERSION}-win32)
    set(packages ${bin}/packages/${package_name}.zip)
  else()
    _varnok_release_binary(fdi fdi)
    # The manual page as Debian keeps them: compressed, without a time stamp.
    add_custom_command(
      OUTPUT ${bin}/release/fdi.1.gz
      COMMAND sh -c [[gzip -9n <"$1" >"$2"]] sh ${VARNOK_PACKAGING_DIR}/fdi.1 ${bin}/release/fdi.1.gz
      DEPENDS ${VARNOK_PACKAGING_DIR}/fdi.1
      VERBATIM)
    set_property(GLOBAL APPEND PROPERTY VARNOK_RELEASE_FILES ${bin}/release/fdi.1.gz)
    install(PROGRAMS ${bin}/release/fdi DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT release)
    install(FILES ${bin}/release/fdi.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT release)
    install(FILES ${VARNOK_PACKAGING_DIR}/fdi.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fdi
            COMPONENT release)
    # The tool's own README, not the project's.
    install(FILES ${src}/tools/fdi/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnok-fdi
            COMPONENT release)
    install(FILES ${bin}/release/varnok.html DESTINATION ${CMAKE_INSTALL_DATADIR}/varnok
            COMPONENT release)
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_PACKAGE_NAME varnok-fdi)
    set(package_name varnok-fdi-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see, check and convert TR-DOS disk images")
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "fdi is a command-line tool for ZX Spectrum TR-DOS floppy disk images: it\n"
      "shows what is on an image, checks a whole collection, finds duplicates,\n"
      "converts between the FDI, TRD, SCL, TD0 (Teledisk, read only), UDI and HFE\n"
      "formats, copies files off and onto disks and makes blank disks, with the\n"
      "same FDI reader and writer as the Varnok plug-in.")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(VARNOK_PACKAGE_CONTACT "Varnok developers <varnok@example.org>" CACHE STRING
        "The maintainer named in the Debian package")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNOK_PACKAGE_CONTACT}")
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT deb_arch)
      message(FATAL_ERROR "dpkg is needed to make the Debian package")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
    set(deb ${bin}/packages/varnok-fdi_${PROJECT_VERSION}_${deb_arch}.deb)
    set(tgz ${bin}/packages/${package_name}.tar.gz)
    set(packages ${deb} ${tgz})
  endif()

  set(CPACK_PACKAGE_FILE_NAME ${package_name})
  get_property(release_files GLOBAL PROPERTY VARNOK_RELEASE_FILES)
  add_custom_target(varnok_release_files ALL DEPENDS ${release_files})
  include(CPack)

  # The package checks; Package.Create makes the packages first.
  # Old packages go first, so that none of them can stand in for a new one.
  add_test(NAME Package.Create
           COMMAND sh -c [[cpack=$1 config=$2 && shift 2 && rm -f "$@" && exec "$cpack" --config "$config"]]
                   sh ${CMAKE_CPACK_COMMAND} ${bin}/CPackConfig.cmake ${packages}
           WORKING_DIRECTORY ${bin})
  set_tests_properties(Package.Create PROPERTIES FIXTURES_SETUP varnok_packages)
  if(WIN32)
    include(${VARNOK_PACKAGING_DIR}/checks-win32.cmake)
  else()
    include(${VARNOK_PACKAGING_DIR}/checks-linux.cmake)
  endif()
endfunction()
