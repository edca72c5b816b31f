# varnok_version_resource(<target> DESCRIPTION <text>)
#   Gives a Windows program or DLL a version resource: file and product
#   version from the project's version, the description, the original file
#   name (the target's file name), the internal name (the target's) and the
#   product name (the project's). Needs the RC language enabled in the
#   calling folder.

function(varnok_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "varnok_version_resource(${target}): DESCRIPTION is needed")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VARNOK_RC_FILE_TYPE VFT_APP)
  else()
    set(VARNOK_RC_FILE_TYPE VFT_DLL)
  endif()
  set(VARNOK_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(VARNOK_RC_INTERNAL_NAME "${target}")
  # The file name as the build makes it (prefix, output name, suffix).
  set(VARNOK_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc}.in @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()
