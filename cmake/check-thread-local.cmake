# Fails when code of the Windows build declares a thread_local object. The
# Windows programs built on the posix thread model emulate TLS, and at a
# thread's end they may free its TLS block before they destroy the objects
# in it: the destructors then work on freed memory, inside the thread's TLS
# callback, and a fault there (passed over by Wine) leaves a lock of the
# thread library held, so that the program hangs when it exits. What a
# thread keeps lives in storage its owner hands it instead.
# Run as: cmake -DROOT=<source dir> "-DFOLDERS=<a>|<b>|..." -P check-thread-local.cmake
string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
set(failed "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "(^|[^A-Za-z0-9_])(thread_local|__thread)[ \t]")
    foreach(line IN LISTS lines)
      # Comments that name the keyword are not declarations.
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      file(RELATIVE_PATH name ${ROOT} ${source})
      string(REPLACE ";" "" line "${line}")
      string(STRIP "${line}" line)
      list(APPEND failed "${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "thread_local objects in code the Windows build compiles:\n  ${text}")
endif()
