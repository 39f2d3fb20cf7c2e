# Build types of our own beside CMake's, each with its own flags, so that the
# sanitizers belong to a configuration and never to a tree as a whole (a
# multi-configuration generator builds any of them from one tree):
#
#   Asan   AddressSanitizer and UndefinedBehaviorSanitizer, debug information,
#          no optimisation (as Debug); leaks are found at exit
#   Tsan   ThreadSanitizer, otherwise as Debug
#   Fuzz   clang only: the sanitizers of Asan with libFuzzer's coverage,
#          optimised (as RelWithDebInfo); builds the libFuzzer programs
#
#   cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Asan
#
# The sanitizers need the native compiler: the MinGW cross compiler has none.
set(mw_asan_flags "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all")
set(mw_tsan_flags "-fsanitize=thread -fno-omit-frame-pointer")

# mw_configuration(NAME COMPILE_FLAGS LINK_FLAGS). project() enters the
# chosen build type's flags in the cache empty, so an empty entry is filled;
# one a user set is kept.
function(mw_configuration name compile link)
  string(TOUPPER ${name} upper)
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_FLAGS_${upper})
      set(CMAKE_${lang}_FLAGS_${upper} "${compile}" CACHE STRING "Compiler flags of the ${name} build type" FORCE)
    endif()
    mark_as_advanced(CMAKE_${lang}_FLAGS_${upper})
  endforeach()
  foreach(kind EXE SHARED MODULE)
    if(NOT CMAKE_${kind}_LINKER_FLAGS_${upper})
      set(CMAKE_${kind}_LINKER_FLAGS_${upper} "${link}" CACHE STRING "Linker flags of the ${name} build type" FORCE)
    endif()
    mark_as_advanced(CMAKE_${kind}_LINKER_FLAGS_${upper})
  endforeach()
  if(CMAKE_CONFIGURATION_TYPES AND NOT name IN_LIST CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_CONFIGURATION_TYPES ${CMAKE_CONFIGURATION_TYPES} ${name} CACHE STRING "" FORCE)
  endif()
endfunction()

mw_configuration(Asan "-g ${mw_asan_flags}" "-fsanitize=address,undefined")
mw_configuration(Tsan "-g ${mw_tsan_flags}" "-fsanitize=thread")
mw_configuration(Fuzz "-O2 -g -DNDEBUG ${mw_asan_flags} -fsanitize=fuzzer-no-link" "-fsanitize=address,undefined")

# The libFuzzer programs come with the Fuzz build type.
if(CMAKE_BUILD_TYPE STREQUAL "Fuzz")
  set(MW_FUZZ_PROGRAMS ON)
else()
  set(MW_FUZZ_PROGRAMS OFF)
endif()

# The switches that once turned the sanitizers on for a whole tree.
foreach(gone MW_SANITIZE:Asan MW_TSAN:Tsan MW_FUZZ:Fuzz)
  string(REPLACE ":" ";" gone ${gone})
  list(GET gone 0 option)
  list(GET gone 1 type)
  if(${option})
    message(FATAL_ERROR "${option} is gone: the sanitizers are a build type now, -DCMAKE_BUILD_TYPE=${type}")
  endif()
endforeach()
