# Shared build helpers.

# What every target of ours gets: the warnings our code is clean under
# (errors with MW_WERROR), and the public headers (include/), which are the
# library's face, not a layer. Targets of others (GoogleTest) get neither;
# CLI11 and nlohmann-json come in as system headers.
add_library(mw_build_flags INTERFACE)
target_include_directories(mw_build_flags INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(mw_build_flags INTERFACE -Wall -Wextra -Wshadow -Wconversion $<$<BOOL:${MW_WERROR}>:-Werror>)

# mw_headers(NAME HEADERS h... [USES lib...]): an interface library NAME whose
# include root holds just the headers named (paths from the project's root,
# as the sources include them), and the header libraries those headers
# themselves include (USES). The project's root is no include folder: a
# source can include a layer's header only when its target links that
# layer's header library, so a layer cannot reach what it must not (the
# readers of old bytes nothing of the converter, the component or the index
# file, for one). tests/layering.cmake checks the main boundaries. The tests
# see everything.
function(mw_headers name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;USES")
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
  # Built anew at every configure, so that a header taken off the list is
  # gone from the root too.
  file(REMOVE_RECURSE ${root})
  foreach(header ${arg_HEADERS})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "mw_headers(${name}): no ${header}")
    endif()
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    # A link, so that an editor's jump to the header lands in the source;
    # where links cannot be made (Windows without the right to make them) a
    # copy, which a change of the header brings up to date (configure_file
    # makes CMake run again).
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC RESULT linked)
    if(NOT linked EQUAL 0)
      configure_file(${PROJECT_SOURCE_DIR}/${header} ${root}/${header} COPYONLY)
    endif()
  endforeach()
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${root})
  target_link_libraries(${name} INTERFACE mw_build_flags ${arg_USES})
endfunction()

# mw_library_objects(NAME src... [USES lib...]): the library's own sources,
# compiled once (exports on) into an object library NAME, with the header
# libraries in USES. The same objects go into the shared library and into
# the static one (the tool, the tests).
function(mw_library_objects name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
  add_library(${name} OBJECT ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE mw_build_flags ${arg_USES})
  target_compile_definitions(${name} PRIVATE MARKWEAVE_BUILDING)
endfunction()

# mw_own_include_folder(TARGET SUBFOLDER): an imported header-only package
# whose include folder is the build machine's /usr/include gets a folder of
# its own that holds only SUBFOLDER of it. A cross compiler must not search
# all of /usr/include: the build machine's C library headers would shadow
# its own.
function(mw_own_include_folder target sub)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  string(MAKE_C_IDENTIFIER "${target}" name)
  set(own ${CMAKE_BINARY_DIR}/package-headers/${name})
  foreach(dir ${dirs})
    if(EXISTS ${dir}/${sub})
      if(NOT EXISTS ${own}/${sub})
        file(MAKE_DIRECTORY ${own})
        file(CREATE_LINK ${dir}/${sub} ${own}/${sub} SYMBOLIC)
      endif()
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${own})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${target}: no ${sub}/ in its include folders (${dirs})")
endfunction()

# The MinGW runtime DLLs that our binaries need: their paths in MW_MINGW_RUNTIME.
set(MW_MINGW_RUNTIME "")
if(WIN32)
  foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${path}")
      file(GLOB path /usr/i686-w64-mingw32/lib/${dll} /usr/lib/gcc/i686-w64-mingw32/*-posix/${dll})
      list(GET path 0 path)
    endif()
    list(APPEND MW_MINGW_RUNTIME "${path}")
  endforeach()
endif()

# The MinGW runtime DLLs beside our binaries, so that Wine (and a user) finds
# them. The DLL and the tool share one C++ runtime so that exceptions cross
# the DLL boundary.
function(mw_copy_mingw_runtime target)
  foreach(path ${MW_MINGW_RUNTIME})
    get_filename_component(dll "${path}" NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${path}" ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
  endforeach()
endfunction()
