# Compiles every public header by itself with only the installed headers on
# the include path, laid out as installed (include/markweave/) and included
# by folder (<markweave/X.h>, with include/ alone on the path): C++11, 14, 17
# and 20, warnings as errors; the C interface also as C99; for Windows, with
# <windows.h> before and after; and all of them together, by folder and in
# the form of hosts written before the folder ("X.h", with include/markweave/
# on the path).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include/markweave)
string(REPLACE "|" ";" headers "${HEADERS}")
foreach(h ${headers})
  file(COPY ${h} DESTINATION ${WORK}/include/markweave)
endforeach()

set(failed "")
foreach(h ${headers})
  get_filename_component(name ${h} NAME)
  set(tu ${WORK}/${name}.cpp)
  file(WRITE ${tu} "#include <markweave/${name}>\n#include <markweave/${name}>\nint main() { return 0; }\n")
  foreach(std c++11 c++14 c++17 c++20)
    execute_process(COMMAND ${CXX} -std=${std} -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${tu}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name} as ${std}:\n${err}\n")
    endif()
  endforeach()
  if(name MATCHES "_c\\.h$")
    set(ctu ${WORK}/${name}.c)
    file(WRITE ${ctu} "#include <markweave/${name}>\n#include <markweave/${name}>\nint main(void) { return 0; }\n")
    execute_process(COMMAND ${CC} -std=c99 -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${ctu}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      string(APPEND failed "${name} as C99:\n${err}\n")
    endif()
  endif()
endforeach()
# For Windows: each header with <windows.h> before it and after it, as a
# host includes them.
if(WINDOWS)
  foreach(h ${headers})
    get_filename_component(name ${h} NAME)
    foreach(order before after)
      set(tu ${WORK}/${name}.windows-${order}.cpp)
      if(order STREQUAL before)
        file(WRITE ${tu} "#include <windows.h>\n#include <markweave/${name}>\nint main() { return 0; }\n")
      else()
        file(WRITE ${tu} "#include <markweave/${name}>\n#include <windows.h>\nint main() { return 0; }\n")
      endif()
      foreach(std c++11 c++20)
        execute_process(COMMAND ${CXX} -std=${std} -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${tu}
                        RESULT_VARIABLE rc ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
          string(APPEND failed "${name} with <windows.h> ${order} it, as ${std}:\n${err}\n")
        endif()
      endforeach()
    endforeach()
    if(name MATCHES "_c\\.h$")
      set(ctu ${WORK}/${name}.windows.c)
      file(WRITE ${ctu} "#include <windows.h>\n#include <markweave/${name}>\nint main(void) { return 0; }\n")
      execute_process(COMMAND ${CC} -std=c99 -fsyntax-only -Wall -Wextra -pedantic -Werror -I${WORK}/include ${ctu}
                      RESULT_VARIABLE rc ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        string(APPEND failed "${name} after <windows.h> as C99:\n${err}\n")
      endif()
    endif()
  endforeach()
endif()

# And all of them in one translation unit: their names do not collide.
# Once by folder, once as hosts written before the folder include them.
foreach(form folder flat)
  set(all ${WORK}/all-${form}.cpp)
  file(WRITE ${all} "")
  foreach(h ${headers})
    get_filename_component(name ${h} NAME)
    if(form STREQUAL folder)
      file(APPEND ${all} "#include <markweave/${name}>\n")
    else()
      file(APPEND ${all} "#include \"${name}\"\n")
    endif()
  endforeach()
  file(APPEND ${all} "int main() { return 0; }\n")
  if(form STREQUAL folder)
    set(dir ${WORK}/include)
  else()
    set(dir ${WORK}/include/markweave)
  endif()
  execute_process(COMMAND ${CXX} -std=c++11 -fsyntax-only -Wall -Wextra -pedantic -Werror -I${dir} ${all}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(APPEND failed "all headers together (${form} include form):\n${err}\n")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "public headers that do not compile alone:\n${failed}")
endif()
