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
