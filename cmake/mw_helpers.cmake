# Shared build helpers.

# Flags every target of ours gets (include roots).
add_library(mw_build_flags INTERFACE)
target_include_directories(mw_build_flags INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})

# mw_object_pair(NAME src...): the sources compiled twice, once for the shared
# library (NAME, exports on) and once for the static test library (NAME_static).
function(mw_object_pair name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PRIVATE mw_build_flags)
  target_compile_definitions(${name} PRIVATE MARKWEAVE_BUILDING)
  add_library(${name}_static OBJECT ${ARGN})
  target_link_libraries(${name}_static PRIVATE mw_build_flags)
  target_compile_definitions(${name}_static PRIVATE MARKWEAVE_STATIC)
endfunction()

# Header-only packages (CLI11, nlohmann-json) live in the host's /usr/include;
# the cross compiler must not search all of that, so expose just those folders.
set(MW_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
foreach(pkg CLI nlohmann)
  if(EXISTS /usr/include/${pkg} AND NOT EXISTS ${MW_HEADER_ONLY_DIR}/${pkg})
    file(MAKE_DIRECTORY ${MW_HEADER_ONLY_DIR})
    file(CREATE_LINK /usr/include/${pkg} ${MW_HEADER_ONLY_DIR}/${pkg} SYMBOLIC)
  endif()
endforeach()
add_library(mw_header_only INTERFACE)
target_include_directories(mw_header_only SYSTEM INTERFACE ${MW_HEADER_ONLY_DIR})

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
