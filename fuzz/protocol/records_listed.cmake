# Fails when an answer record under protocol/records/ is missing from the records fuzz target's
# type list, so a record added with a new screen does not go unfuzzed.
#   cmake -DROOT=<source dir> -P records_listed.cmake
file(GLOB_RECURSE headers ${ROOT}/protocol/records/*.hpp)
file(READ ${ROOT}/fuzz/protocol/protocol_records_fuzz.cpp target)
set(missing)
foreach(h IN LISTS headers)
  file(READ ${h} text)
  string(REGEX MATCHALL "AB_RECORD\\([A-Za-z0-9_]+," found "${text}")
  foreach(m IN LISTS found)
    string(REGEX REPLACE "AB_RECORD\\(([A-Za-z0-9_]+)," "\\1" name "${m}")
    if(NOT target MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
      list(APPEND missing ${name})
    endif()
  endforeach()
endforeach()
if(missing)
  message(FATAL_ERROR "add these records to fuzz/protocol/protocol_records_fuzz.cpp: ${missing}")
endif()
