# Fails when a file outside src/platform/ includes a header of the system
# (POSIX or Windows) rather than asking src/platform/: every such include
# is a place a build for the other system breaks.
# Run as: cmake -DROOT=<source folder> -P system_headers.cmake
set(headers "unistd|spawn|fcntl|signal|dlfcn|execinfo|dirent|sched|pthread|poll|malloc|termios|pwd|grp|glob|syslog|windows|io|direct|process|cxxabi|sys/[a-z_]+|arpa/[a-z_]+|netinet/[a-z_]+")
file(GLOB_RECURSE sources
  ${ROOT}/src/*.cpp ${ROOT}/src/*.hpp ${ROOT}/src/*.h
  ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.hpp)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^${ROOT}/src/platform/")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<(${headers})\\.h>")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH shown ${ROOT} ${source})
    string(APPEND found "\n  ${shown}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "System headers outside src/platform/ (ask src/platform/ instead):${found}")
endif()
message(STATUS "No system header outside src/platform/")
