# Fails when product code includes test, tool, fixture, fuzz or benchmark
# code: the libraries stand on their own.
# Run as: cmake -DROOT=<source dir> "-DFOLDERS=<a>|<b>|..." -P check-includes.cmake
string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
set(failed "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(tests|tools|fixtures|fuzz|bench)/")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name ${ROOT} ${source})
      list(APPEND failed "${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "product code includes test or tool code:\n  ${text}")
endif()
