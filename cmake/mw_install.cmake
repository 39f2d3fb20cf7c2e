# What `cmake --install` puts under the prefix, for a host:
#   lib (and bin on Windows)           the shared library, its import library,
#                                      the MinGW runtime DLLs, stripped, and
#                                      the DLL's exports as markweave.def (Windows)
#   include/markweave/                 the public headers; a host's include
#                                      path has include/ (<markweave/X.h>)
#                                      and include/markweave/ ("X.h", the
#                                      form of hosts written before the folder)
#   lib/cmake/markweave/               the package: find_package(markweave CONFIG),
#                                      imported target markweave::markweave;
#                                      for Windows the cross toolchain file too
#   lib/pkgconfig/markweave.pc         for pkg-config
#   bin/markweave(.exe)                the command-line tool
#   share/doc/markweave/               LICENSE, host.md; for Windows the licence
#                                      texts of the runtime DLLs (runtime/)
#   share/markweave/examples/host/     the example hosts, buildable from the
#                                      installed tree alone
# `cpack -G ZIP` in the build folder zips the same tree, stripped.
include(CMakePackageConfigHelpers)

# The headers a host includes; each compiles alone from this list (see the
# public_headers test).
set(MW_PUBLIC_HEADERS
  FileError.h GetNewSym.h Markweave.h MarkweaveExport.h MarkweaveFile.h MarkweaveObserver.h MarkweaveVersion.h
  MessageSink.h SymIndex.h markweave_c.h)
list(TRANSFORM MW_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/ OUTPUT_VARIABLE mw_public_header_paths)

set(mw_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/markweave)

install(TARGETS markweave EXPORT markweaveTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS markweave_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${mw_public_header_paths} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/markweave)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/host.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/host/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/host/host.c
              ${PROJECT_SOURCE_DIR}/examples/host/host.cpp ${PROJECT_SOURCE_DIR}/examples/host/host.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/markweave/examples/host)
if(WIN32)
  # The runtime DLLs as the compiler ships them carry their debug
  # information (libstdc++-6.dll: 21 MB, 2 MB without): what is installed is
  # a stripped copy.
  set(mw_stripped_runtime "")
  foreach(path ${MW_MINGW_RUNTIME})
    get_filename_component(dll "${path}" NAME)
    set(stripped ${CMAKE_BINARY_DIR}/runtime-stripped/${dll})
    add_custom_command(OUTPUT ${stripped}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/runtime-stripped
      COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} ${path}
      DEPENDS ${path} VERBATIM)
    list(APPEND mw_stripped_runtime ${stripped})
  endforeach()
  add_custom_target(mw_stripped_runtime ALL DEPENDS ${mw_stripped_runtime})
  install(FILES ${mw_stripped_runtime} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/lib/markweave.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/markweave)

  # The runtime DLLs' licence texts, from the packages that hold them
  # (libstdc++ and libgcc: GPL 3 with the GCC Runtime Library Exception;
  # winpthreads: the MinGW-w64 licences), beside a list of which is which.
  set(mw_runtime_licences "")
  set(mw_runtime_readme "The MinGW-w64 runtime DLLs in bin/ and their licence texts (the copyright files of the\nDebian packages they come from):\n\n")
  foreach(path ${MW_MINGW_RUNTIME})
    get_filename_component(dll "${path}" NAME)
    get_filename_component(real "${path}" REALPATH)
    execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0)
      execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET)
    endif()
    string(REGEX REPLACE "[:,].*" "" package "${owner}")
    string(STRIP "${package}" package)
    if(package STREQUAL "" OR NOT EXISTS /usr/share/doc/${package}/copyright)
      message(FATAL_ERROR "the licence text of ${dll} (${path}) is not found: no Debian package holds it")
    endif()
    list(APPEND mw_runtime_licences /usr/share/doc/${package}/copyright)
    string(APPEND mw_runtime_readme "  ${dll}: ${package}.copyright\n")
    install(FILES /usr/share/doc/${package}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}/runtime
            RENAME ${package}.copyright)
  endforeach()
  # The copyright files refer to the GPL's full text for version 3.
  if(EXISTS /usr/share/common-licenses/GPL-3)
    install(FILES /usr/share/common-licenses/GPL-3 DESTINATION ${CMAKE_INSTALL_DOCDIR}/runtime)
    string(APPEND mw_runtime_readme "\n  GPL-3: the GNU General Public License, version 3, which those files refer to\n")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/runtime-licences/README.txt "${mw_runtime_readme}")
  install(FILES ${CMAKE_BINARY_DIR}/runtime-licences/README.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/runtime)
endif()

install(EXPORT markweaveTargets NAMESPACE markweave:: DESTINATION ${mw_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/markweaveConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/markweaveConfig.cmake INSTALL_DESTINATION ${mw_cmake_dir})
# A host built against a version links any later one of the same major
# version (docs/host.md, "Versions").
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/markweaveConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/markweaveConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/markweaveConfigVersion.cmake
  DESTINATION ${mw_cmake_dir})

# The prefix is found from the file's own place, so that an install with
# --prefix, or an unpacked zip, is right wherever it lands.
file(RELATIVE_PATH mw_pc_to_prefix /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/markweave.pc.in ${CMAKE_CURRENT_BINARY_DIR}/markweave.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/markweave.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The zip is ours to make only when markweave is the top project.
if(NOT mw_top_level)
  return()
endif()
set(CPACK_GENERATOR ZIP)
# What a host gets is stripped: no debug sections in the DLL or the tool.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME markweave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_PACKAGE_FILE_NAME markweave-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
