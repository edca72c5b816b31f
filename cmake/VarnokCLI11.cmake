# CLI11 (header-only) through its CMake config package, as CLI11::CLI11.
#
# Debian installs the package under /usr, outside the cross build's find root
# (mingw-w64's folder), so the cross build looks for this one package in the
# host's folders too. Its include folder is /usr/include, which also holds the
# host's C library headers: the cross build searches it after the compiler's
# own folders (-idirafter), so that none of those headers can stand in for
# mingw-w64's, and only CLI/ is found there.
if(NOT TARGET CLI11::CLI11)
  if(CMAKE_CROSSCOMPILING)
    find_package(CLI11 2.1 CONFIG REQUIRED CMAKE_FIND_ROOT_PATH_BOTH)
    get_target_property(_varnok_cli11_include CLI11::CLI11 INTERFACE_INCLUDE_DIRECTORIES)
    set(_varnok_cli11_options)
    foreach(_varnok_dir IN LISTS _varnok_cli11_include)
      list(APPEND _varnok_cli11_options "SHELL:-idirafter ${_varnok_dir}")
    endforeach()
    set_target_properties(CLI11::CLI11 PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES ""
      INTERFACE_COMPILE_OPTIONS "${_varnok_cli11_options}")
  else()
    find_package(CLI11 2.1 CONFIG REQUIRED)
  endif()
endif()
