# The Linux export table of the shared library: the public interface and
# nothing else. Fails on
#   - a unique symbol ("u": the loader then never unloads the library),
#   - a symbol of the standard library (namespace std, __gnu_cxx), or one
#     whose name shows a standard-library type (other than in the parameters
#     of a public class's member),
#   - a C++ symbol of anything but the public classes, or a C symbol not
#     named mw_* or Markweave*,
#   - a private member of a public class,
#   - an mw_* function that a public C header declares but the table lacks.
#   -DNM=nm -DLIBRARY=libmarkweave.so -DHEADERS=a.h|b.h
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(classes CMarkweave CGetNewSym CSymIndex CMarkweaveObserver CFileWriteError CMarkweaveMigration
  CMarkweaveMigrationObserver)
string(REPLACE ";" "|" class_re "${classes}")
set(private_re "::(CommitSymbol|_GetSubGraphRect|DoOldCvtToNew|DoNewCvtToOld|Tables)")
string(REPLACE "\n" ";" lines "${table}")
set(failed "")
set(exported "")
foreach(line ${lines})
  if(NOT line MATCHES "^[0-9a-f]* *([A-Za-z]) (.*)$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  set(name "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "^(vtable|typeinfo|typeinfo name|VTT|guard variable) for " "" owner "${name}")
  if(type STREQUAL "u")
    string(APPEND failed "unique symbol: ${name}\n")
  elseif(owner MATCHES "^(std|__gnu_cxx)::" OR (name MATCHES "std::" AND NOT name MATCHES "^(${class_re})::[A-Za-z0-9_~]+\\("))
    string(APPEND failed "standard-library symbol: ${name}\n")
  elseif(name MATCHES "${private_re}")
    string(APPEND failed "private member: ${name}\n")
  elseif(NOT owner MATCHES "^(mw_|Markweave)" AND NOT owner MATCHES "^(${class_re})(::|$)")
    string(APPEND failed "not of the public interface: ${name}\n")
  endif()
  if(name MATCHES "^mw_")
    list(APPEND exported "${name}")
  endif()
endforeach()
string(REPLACE "|" ";" headers "${HEADERS}")
foreach(h ${headers})
  file(STRINGS ${h} declarations REGEX "MARKWEAVE_API.* mw_[a-z0-9_]+\\(")
  foreach(d ${declarations})
    string(REGEX MATCH "mw_[a-z0-9_]+\\(" fn "${d}")
    string(REPLACE "(" "" fn "${fn}")
    if(NOT fn IN_LIST exported)
      string(APPEND failed "not exported: ${fn} (${h})\n")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "export table of ${LIBRARY}:\n${failed}")
endif()
list(LENGTH lines n)
message(STATUS "${n} exported symbols, all of the public interface")
