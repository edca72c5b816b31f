# Fails when a portable library calls a file or operating-system API: the
# libraries below io/ and host/ must build for targets that have neither.
# Run as: cmake -DNM=<nm> "-DLIBRARIES=<a>|<b>|..." -P check-portable.cmake
set(forbidden
  # C and POSIX files, processes, time and the environment
  fopen fopen64 freopen fclose fread fwrite fflush fseek ftell fgets fputs fprintf printf puts
  open open64 openat close read write lseek stat stat64 fstat lstat access unlink remove rename
  mkdir rmdir opendir readdir closedir getenv system popen fork execve exit abort
  time clock_gettime gettimeofday
  # Windows
  CreateFileA CreateFileW ReadFile WriteFile CloseHandle MoveFileExA MoveFileExW DeleteFileA
  DeleteFileW GetFileAttributesA GetFileAttributesW FindFirstFileA FindFirstFileW LoadLibraryA
  LoadLibraryW GetProcAddress FindResourceA FindResourceW GetModuleHandleA GetModuleHandleW)
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
list(REMOVE_ITEM LIBRARIES "")
set(failed "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -u ${library} OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  foreach(symbol IN LISTS forbidden)
    # nm prints "U name", on 32-bit Windows with a leading underscore and
    # imports as __imp_name.
    if(undefined MATCHES "[ \t]U (__imp_)?_?${symbol}(@[0-9]+)?\n")
      list(APPEND failed "${library}: ${symbol}")
    endif()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "portable libraries call file or OS functions:\n  ${text}")
endif()
list(LENGTH LIBRARIES n)
message(STATUS "${n} portable libraries call no file or OS function")
