# Every name the public headers give a host is exported by the shared
# library: a host written by tests/host_references.py from the headers'
# declarations (every function of the C interface, every public member and
# virtual function of the exported classes, a class derived from each
# without overriding anything) is compiled and linked against the library.
# A name the headers declare and the library lacks is an undefined reference.
#   Linux:   -DLIBRARY=libmarkweave.so
#   Windows: -DLIBRARY=libmarkweave.dll.a -DDEF=markweave.def -DDLL=markweave.dll
#            -DDLLTOOL=... -DOBJDUMP=...: also linked against an import
#            library that dlltool makes from the .def alone, which must import
#            from DLL (the .def names its DLL)
#   -DPYTHON=python3 -DGENERATOR=tests/host_references.py -DCXX=g++
#   -DHEADERS=a.h|b.h -DWORK=folder
cmake_policy(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" headers "${HEADERS}")
list(GET headers 0 first)
get_filename_component(include_dir ${first} DIRECTORY)
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${WORK}/host.cpp ${headers}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "host_references.py failed:\n${out}${err}")
endif()
message(STATUS "${out}")

function(link_host exe library what)
  execute_process(COMMAND ${CXX} -std=c++11 -Wall -Wextra -Werror -I${include_dir} ${WORK}/host.cpp -o ${exe} ${library}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a host that uses every name of the public headers does not link against ${what}:\n${out}${err}")
  endif()
endfunction()

link_host(${WORK}/host${SUFFIX} ${LIBRARY} ${LIBRARY})
if(DEF)
  # What a host of another toolchain does with the .def.
  execute_process(COMMAND ${DLLTOOL} -d ${DEF} -l ${WORK}/from-def.dll.a RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dlltool -d ${DEF} failed:\n${err}")
  endif()
  link_host(${WORK}/host-def${SUFFIX} ${WORK}/from-def.dll.a "an import library made from ${DEF}")
  execute_process(COMMAND ${OBJDUMP} -p ${WORK}/host-def${SUFFIX} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
  string(REGEX MATCHALL "DLL Name: [^\r\n]*" names "${imports}")
  if(NOT rc EQUAL 0 OR NOT "DLL Name: ${DLL}" IN_LIST names)
    message(FATAL_ERROR "a host linked against the import library made from ${DEF} imports from:\n  ${names}\nnot from ${DLL}")
  endif()
endif()
message(STATUS "every name of the public headers links")
