# Runs the built markweave tool (through Wine for the Windows build): a
# migration without inputs (a usage error), the library given as an input,
# the samples' migration and its lookups and gallery.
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

# Without inputs: a usage error that writes nothing, and says so last.
execute_process(COMMAND ${run} convert --out new.lib --index new.idx --lib-id 7
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no inputs" OR NOT err MATCHES "nothing saved: usage error\n$"
   OR EXISTS ${WORK}/new.lib OR EXISTS ${WORK}/new.idx)
  message(FATAL_ERROR "convert without inputs: exit ${rc}: ${err}")
endif()

# The new library is no old file of any kind: refused before anything is
# written. (A one-symbol migration makes the library to give.)
execute_process(COMMAND ${run} convert --out one.lib --quiet --points ${SAMPLES}/points.sym
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err MATCHES "^markweave convert: saved 33 symbols to one.lib \\(no index file\\)")
  message(FATAL_ERROR "convert the point symbols: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${run} convert --out again.lib --points one.lib
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "one.lib is a markweave library, not an old file" OR EXISTS ${WORK}/again.lib)
  message(FATAL_ERROR "convert a library: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${run} dump one.lib WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"symbols\"")
  message(FATAL_ERROR "dump: exit ${rc}, output '${out}'")
endif()

execute_process(COMMAND ${run} convert --out ${WORK}/missing/x.lib --points ${SAMPLES}/points.sym
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot create the library")
  message(FATAL_ERROR "convert into a missing folder: exit ${rc}: ${err}")
endif()

# The bundled samples through the real library, then lookups on its index.
execute_process(COMMAND ${run} convert --out s.lib --index s.idx --lib-id 7 --quiet
                        --points ${SAMPLES}/points.sym --patterns ${SAMPLES}/patterns.pat --lines ${SAMPLES}/lines.lin
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "markweave convert: saved 56 symbols to s.lib (index s.idx, library id 7)\n")
  message(FATAL_ERROR "convert samples: exit ${rc}, stdout '${out}', stderr '${err}'")
endif()
file(READ ${WORK}/s.idx idx HEX)
# Point symbols 1 to 33 take ids 1 to 33 (records 34 to 38 are damaged or
# empty), patterns 1 to 11 ids 34 to 44, line style (1, 0) id 0 and styles 2
# to 12 (sub-style 0) ids 45 to 55; the rest of style 12 is damaged.
set(want "")
foreach(i RANGE 1 33)
  string(APPEND want "1 ${i} ${i}|")
endforeach()
foreach(i RANGE 1 11)
  math(EXPR id "33 + ${i}")
  string(APPEND want "2 ${i} ${id}|")
endforeach()
string(APPEND want "3 1 0 0|")
foreach(i RANGE 2 12)
  math(EXPR id "43 + ${i}")
  string(APPEND want "3 ${i} 0 ${id}|")
endforeach()
string(APPEND want "LibID: 7")
string(HEX "${want}" want_hex)
string(REPLACE "7c" "0d0a" want_hex "${want_hex}")  # each | stands for CR LF
if(NOT idx STREQUAL want_hex)
  message(FATAL_ERROR "samples index file (hex):\n${idx}\nwanted:\n${want_hex}")
endif()
foreach(q "new line 12 0=55=0" "new point 33=33=0" "new point 34=(nothing)=1" "old pattern 34=1=0" "old line 0=1 0=0"
          "old line 55=12 0=0" "old line -1=(nothing)=1" "libid=7=0")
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

# The gallery of the samples, old beside new: every committed symbol has its
# figure with an old drawing, every damaged or empty record its row.
execute_process(COMMAND ${run} render s.lib -o gallery.html --index s.idx
                        --points ${SAMPLES}/points.sym --patterns ${SAMPLES}/patterns.pat --lines ${SAMPLES}/lines.lin
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render samples: exit ${rc}: ${err}")
endif()
file(READ ${WORK}/gallery.html page)
string(REGEX MATCHALL "<figure " figures "${page}")
string(REGEX MATCHALL "<svg class=\"old\"" olds "${page}")
string(REGEX MATCHALL "<tr class=\"skip\">" skips "${page}")
list(LENGTH figures nfig)
list(LENGTH olds nold)
list(LENGTH skips nskip)
if(NOT nfig EQUAL 56 OR NOT nold EQUAL 56 OR NOT nskip EQUAL 10)
  message(FATAL_ERROR "gallery: ${nfig} figures, ${nold} old drawings, ${nskip} skipped rows; wanted 56, 56, 10")
endif()
foreach(code unused no-elements offset-outside-file points-beyond-data out-of-range negative-count
             negative-coordinate-index data-cut)
  string(FIND "${page}" "<td>${code}</td>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "gallery: no skipped record with the code ${code}")
  endif()
endforeach()

# The samples exported: one QGIS symbol per library symbol (besides the
# line layers' markers and the fills' outlines), named by the library id,
# kind and padded id with the old record, tagged with the old file; one SLD
# and one SVG each.
file(MAKE_DIRECTORY ${WORK}/sld)
execute_process(COMMAND ${run} export s.lib --qgis s-qgis.xml --sld sld --index s.idx
                        --points ${SAMPLES}/points.sym --patterns ${SAMPLES}/patterns.pat --lines ${SAMPLES}/lines.lin
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "export samples: exit ${rc}: ${err}")
endif()
file(READ ${WORK}/s-qgis.xml style)
string(REGEX MATCHALL "<symbol type=\"marker\" name=\"lib7-points-[0-9][0-9][0-9][0-9] \\([a-z]+\\.sym record [0-9]+\\)\"" markers "${style}")
string(REGEX MATCHALL "<symbol type=\"line\" name=\"lib7-lines-[0-9][0-9][0-9][0-9] \\([a-z]+\\.lin style [0-9]+ sub-style [0-9]+\\)\"" lines "${style}")
string(REGEX MATCHALL "<symbol type=\"fill\" name=\"lib7-patterns-[0-9][0-9][0-9][0-9] \\([a-z]+\\.pat record [0-9]+\\)\"" fills "${style}")
string(REGEX MATCHALL " tags=\"[a-z ]+,from [a-z]+\\.(sym|pat|lin)\" " tagged "${style}")
file(GLOB slds ${WORK}/sld/*.sld)
file(GLOB svgs ${WORK}/sld/*.svg)
foreach(v markers lines fills tagged slds svgs)
  list(LENGTH ${v} n_${v})
endforeach()
if(NOT n_markers EQUAL 33 OR NOT n_lines EQUAL 12 OR NOT n_fills EQUAL 11 OR NOT n_tagged EQUAL 56
   OR NOT n_slds EQUAL 56 OR NOT n_svgs EQUAL 56)
  message(FATAL_ERROR "export: ${n_markers} markers, ${n_lines} lines, ${n_fills} fills, ${n_tagged} tagged, "
                      "${n_slds} SLD and ${n_svgs} SVG files; wanted 33, 12, 11, 56, 56, 56")
endif()

# inspect agrees with the run on the counts.
execute_process(COMMAND ${run} inspect --points ${SAMPLES}/points.sym --summary
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"records\":38,\"converts\":33,\"skipped\":5")
  message(FATAL_ERROR "inspect --summary: exit ${rc}, output '${out}'")
endif()

# A bad palette file is refused with its line named.
file(WRITE ${WORK}/bad.pal "# colours\n0 #000000\n1 #12345g\n")
execute_process(COMMAND ${run} render s.lib -o p.html --palette bad.pal
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "line 3: '#12345g' is not an RGB colour" OR EXISTS ${WORK}/p.html)
  message(FATAL_ERROR "render with a bad palette: exit ${rc}: ${err}")
endif()
