# Cross-compiling the 32-bit Windows build with mingw-w64. The posix thread
# model is needed by GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows program and DLL links the C and C++ runtimes statically:
# otherwise it imports libgcc_s_dw2-1.dll, libstdc++-6.dll or
# libwinpthread-1.dll, which neither Wine nor a user's Windows has.
set(VARNOK_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
foreach(_varnok_kind EXE SHARED MODULE)
  set(CMAKE_${_varnok_kind}_LINKER_FLAGS_INIT "${VARNOK_STATIC_RUNTIME}")
  # A cached value without them (a build folder configured before they were
  # stated here, or a value given on the command line) gets them in front.
  if(DEFINED CACHE{CMAKE_${_varnok_kind}_LINKER_FLAGS}
     AND NOT " $CACHE{CMAKE_${_varnok_kind}_LINKER_FLAGS} " MATCHES " -static-libstdc\\+\\+ ")
    string(STRIP "${VARNOK_STATIC_RUNTIME} $CACHE{CMAKE_${_varnok_kind}_LINKER_FLAGS}" _varnok_flags)
    set(CMAKE_${_varnok_kind}_LINKER_FLAGS "${_varnok_flags}" CACHE STRING "Flags used by the linker"
        FORCE)
  endif()
endforeach()

# The folder of the win32-thread-model runtime (libstdc++, libgcc) of the same
# GCC release, which Varnok.dll links instead of the posix one: that one
# brings in winpthreads, which imports GetTickCount64 and so needs Vista.
# The same release matters: the plug-in's objects are compiled against the
# posix model's headers, and the two builds of one release differ only in
# their thread support.
execute_process(COMMAND i686-w64-mingw32-g++-win32 -print-file-name=libstdc++.a
                OUTPUT_VARIABLE _varnok_win32_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _varnok_win32_rc ERROR_QUIET)
execute_process(COMMAND i686-w64-mingw32-g++-win32 -dumpfullversion
                OUTPUT_VARIABLE _varnok_win32_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpfullversion
                OUTPUT_VARIABLE _varnok_posix_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _varnok_win32_rc EQUAL 0 OR NOT IS_ABSOLUTE "${_varnok_win32_libstdcxx}"
   OR NOT _varnok_win32_version VERSION_EQUAL _varnok_posix_version)
  message(FATAL_ERROR "i686-w64-mingw32-g++-win32 of GCC ${_varnok_posix_version} is needed "
                      "beside the posix one (Debian package g++-mingw-w64-i686-win32)")
endif()
get_filename_component(VARNOK_WIN32_THREAD_RUNTIME_DIR "${_varnok_win32_libstdcxx}" DIRECTORY)
