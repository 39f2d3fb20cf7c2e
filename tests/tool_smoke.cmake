# Runs the built markweave tool (through Wine for the Windows build): an empty
# migration with an index file and library id 7, then a dump of the library.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(run ${TOOL})
if(EMULATOR)
  set(run ${EMULATOR} ${TOOL})
endif()

execute_process(COMMAND ${run} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^markweave ")
  message(FATAL_ERROR "--version: exit ${rc}, output '${out}'")
endif()

execute_process(COMMAND ${run} convert --out new.lib --index new.idx --lib-id 7
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "convert: exit ${rc}: ${err}")
endif()
file(READ ${WORK}/new.idx idx HEX)
if(NOT idx STREQUAL "4c696249443a2037")  # "LibID: 7"
  message(FATAL_ERROR "index file holds '${idx}', not the 8 bytes of the trailer")
endif()

execute_process(COMMAND ${run} dump new.lib WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
string(REGEX REPLACE "[ \r\n]" "" flat "${out}")
if(NOT rc EQUAL 0 OR NOT flat STREQUAL "{\"symbols\":[]}")
  message(FATAL_ERROR "dump: exit ${rc}, output '${out}'")
endif()

execute_process(COMMAND ${run} convert --out ${WORK}/missing/x.lib RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot create the library")
  message(FATAL_ERROR "convert into a missing folder: exit ${rc}: ${err}")
endif()

# The bundled samples through the real library, then lookups on its index.
execute_process(COMMAND ${run} convert --out s.lib --index s.idx --lib-id 7 --quiet
                        --points ${SAMPLES}/points.sym --patterns ${SAMPLES}/patterns.pat --lines ${SAMPLES}/lines.lin
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "convert samples: exit ${rc}, stdout '${out}', stderr '${err}'")
endif()
file(READ ${WORK}/s.idx idx HEX)
set(want "1 1 1|1 2 2|1 3 3|1 4 4|2 1 5|2 2 6|2 3 7|3 1 0 0|3 1 1 8|3 2 0 9|LibID: 7")
string(HEX "${want}" want_hex)
string(REPLACE "7c" "0d0a" want_hex "${want_hex}")  # each | stands for CR LF
if(NOT idx STREQUAL want_hex)
  message(FATAL_ERROR "samples index file (hex):\n${idx}\nwanted:\n${want_hex}")
endif()
foreach(q "new line 1 1=8=0" "old pattern 6=2=0" "old line 0=1 0=0" "old line -1=(nothing)=1" "libid=7=0")
  string(REPLACE "=" ";" parts "${q}")
  list(GET parts 0 question)
  separate_arguments(question)
  list(GET parts 1 answer)
  list(GET parts 2 code)
  if(answer STREQUAL "(nothing)")
    set(answer "")
  endif()
  execute_process(COMMAND ${run} lookup s.idx ${question} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL code OR NOT out STREQUAL answer)
    message(FATAL_ERROR "lookup ${question}: exit ${rc}, output '${out}', wanted exit ${code} and '${answer}'")
  endif()
endforeach()
