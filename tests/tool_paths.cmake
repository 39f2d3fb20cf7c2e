# Runs the built markweave tool (through Wine for the Windows build) with
# paths as users give them: Chinese names with spaces, given relative, from
# the root ('/...') and, on Windows, with a drive (under Wine Z:\ is the Linux
# root). Each migration must leave the same index file and dump, and answer
# the same lookup, as one under plain names. Files that do not open are
# reported in the system's words, never as a bare number.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(run ${TOOL})
if(EMULATOR)
  set(run ${EMULATOR} ${TOOL})
endif()

# migrate(NAME CWD POINTS PATTERNS LINES LIB IDX): a whole migration, a dump
# and a lookup; sets NAME_idx (hex), NAME_dump and NAME_answer.
function(migrate name cwd points patterns lines lib idx)
  execute_process(COMMAND ${run} convert --out ${lib} --index ${idx} --lib-id 7 --quiet
                          --points ${points} --patterns ${patterns} --lines ${lines}
                  WORKING_DIRECTORY ${cwd} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # --quiet: the closing line alone.
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err MATCHES "^markweave convert: saved 56 symbols to [^\n]*\n$")
    message(FATAL_ERROR "${name}: convert: exit ${rc}, stdout '${out}', stderr '${err}'")
  endif()
  execute_process(COMMAND ${run} dump ${lib} WORKING_DIRECTORY ${cwd}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: dump ${lib}: exit ${rc}: ${err}")
  endif()
  execute_process(COMMAND ${run} lookup ${idx} new line 12 0 WORKING_DIRECTORY ${cwd}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE answer ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: lookup ${idx}: exit ${rc}: ${err}")
  endif()
  set(${name}_dump "${dump}" PARENT_SCOPE)
  set(${name}_answer "${answer}" PARENT_SCOPE)
endfunction()

# same(NAME INDEX_FILE): NAME's outcome is the plain one.
function(same name index_file)
  file(READ "${index_file}" idx HEX)
  if(NOT idx STREQUAL plain_idx)
    message(FATAL_ERROR "${name}: index file (hex)\n${idx}\nnot as under plain names:\n${plain_idx}")
  endif()
  if(NOT ${name}_dump STREQUAL plain_dump OR NOT ${name}_answer STREQUAL plain_answer)
    message(FATAL_ERROR "${name}: dump or lookup differ from those under plain names:\n${${name}_dump}${${name}_answer}")
  endif()
endfunction()

# Under plain names.
file(MAKE_DIRECTORY ${WORK}/plain)
file(COPY_FILE ${SAMPLES}/points.sym ${WORK}/plain/a.sym)
file(COPY_FILE ${SAMPLES}/patterns.pat ${WORK}/plain/a.pat)
file(COPY_FILE ${SAMPLES}/lines.lin ${WORK}/plain/a.lin)
migrate(plain ${WORK}/plain a.sym a.pat a.lin a.lib a.idx)
file(READ ${WORK}/plain/a.idx plain_idx HEX)
if(NOT plain_answer STREQUAL "55\n")
  message(FATAL_ERROR "plain: lookup new line 12 0 answers '${plain_answer}'")
endif()

# Chinese names with spaces, in a folder of such a name.
set(dir "${WORK}/符号 迁移")
file(MAKE_DIRECTORY "${dir}")
file(COPY_FILE ${SAMPLES}/points.sym "${dir}/点 符号.sym")
file(COPY_FILE ${SAMPLES}/patterns.pat "${dir}/填充 图案.pat")
file(COPY_FILE ${SAMPLES}/lines.lin "${dir}/线 型.lin")

migrate(relative "${dir}" "点 符号.sym" "填充 图案.pat" "线 型.lin" "新 符号库.lib" "索引 文件.idx")
same(relative "${dir}/索引 文件.idx")

# From the root: a Linux path as such, under Wine a path from the root of the
# current drive, which is Z:.
migrate(root ${WORK} "${dir}/点 符号.sym" "${dir}/填充 图案.pat" "${dir}/线 型.lin" "${dir}/根 库.lib"
        "${dir}/根 索引.idx")
same(root "${dir}/根 索引.idx")

if(EMULATOR)
  # As a Windows user writes them.
  string(REPLACE "/" "\\" win "Z:${dir}")
  migrate(drive ${WORK} "${win}\\点 符号.sym" "${win}\\填充 图案.pat" "${win}\\线 型.lin" "${win}\\盘 库.lib"
          "${win}\\盘 索引.idx")
  same(drive "${dir}/盘 索引.idx")
endif()

# failing(WHAT WANT args...): exit 1 and WANT on standard error, in words.
function(failing what want)
  execute_process(COMMAND ${run} ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "${want}" OR err MATCHES "error [0-9]" OR err MATCHES "[0-9]\n$")
    message(FATAL_ERROR "${what}: exit ${rc}, stderr '${err}', wanted exit 1 and '${want}' in words")
  endif()
endfunction()

failing("dump of a missing file from the root" "cannot open: [A-Za-z]" dump "${dir}/缺 失.lib")
failing("lookup in a missing file from the root" "cannot open the index file [^\n]*: [A-Za-z]"
        lookup "${dir}/缺 失.idx" new point 1)
failing("convert of a missing input" "cannot open[^\n]*: [A-Za-z]" convert --out "${dir}/x.lib" --points "${dir}/缺 失.sym")
failing("convert into a missing folder" "cannot open the index file [^\n]*: the folder does not exist"
        convert --out "${dir}/y.lib" --index "${dir}/缺 失/y.idx" --points "${WORK}/plain/a.sym")
