# docs/host.md shows the example hosts whole: each file of examples/host
# must appear in it as it is, so that the page never shows code that no
# longer builds or prints something else.
#   -DDOC=docs/host.md -DEXAMPLES=examples/host
file(READ ${DOC} doc)
file(GLOB examples ${EXAMPLES}/*)
set(failed "")
foreach(f ${examples})
  file(READ ${f} text)
  string(FIND "${doc}" "${text}" at)
  get_filename_component(name ${f} NAME)
  if(at EQUAL -1)
    string(APPEND failed "  ${name}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${DOC} does not show these example files as they are:\n${failed}")
endif()
