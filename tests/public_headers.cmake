# Compiles every public header by itself with only the installed headers on
# the include path: C++11, 14, 17 and 20, warnings as errors; the C
# interface also as C99; and all of them together.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include)
string(REPLACE "|" ";" headers "${HEADERS}")
foreach(h ${headers})
  file(COPY ${h} DESTINATION ${WORK}/include)
endforeach()

set(failed "")
foreach(h ${headers})
  get_filename_component(name ${h} NAME)
  set(tu ${WORK}/${name}.cpp)
  file(WRITE ${tu} "#include \"${name}\"\n#include \"${name}\"\nint main() { return 0; }\n")
  foreach(std c++11 c++14 c++17 c++20)
    execute_process(COMMAND ${CXX} -std=${std} -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${tu}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name} as ${std}:\n${err}\n")
    endif()
  endforeach()
  if(name MATCHES "_c\\.h$")
    set(ctu ${WORK}/${name}.c)
    file(WRITE ${ctu} "#include \"${name}\"\n#include \"${name}\"\nint main(void) { return 0; }\n")
    execute_process(COMMAND ${CC} -std=c99 -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${ctu}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name} as C99:\n${err}\n")
    endif()
  endif()
endforeach()
# And all of them in one translation unit: their names do not collide.
set(all ${WORK}/all.cpp)
file(WRITE ${all} "")
foreach(h ${headers})
  get_filename_component(name ${h} NAME)
  file(APPEND ${all} "#include \"${name}\"\n")
endforeach()
file(APPEND ${all} "int main() { return 0; }\n")
execute_process(COMMAND ${CXX} -std=c++11 -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${all}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(APPEND failed "all headers together:\n${err}\n")
endif()

if(failed)
  message(FATAL_ERROR "public headers that do not compile alone:\n${failed}")
endif()
