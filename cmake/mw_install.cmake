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
#   share/man/man1/                    its man pages: markweave.1 and one per
#                                      command (markweave-convert.1 ...)
#   share/bash-completion/completions/markweave
#   share/zsh/vendor-completions/_markweave
#                                      its completion for bash and zsh (these
#                                      three not for Windows, nor from a
#                                      cross build: tools/markweave/)
#   share/doc/markweave/               LICENSE, the docs (docs/*.md, which the
#                                      tool's --help and host.md point to);
#                                      on Linux the licence as Debian's
#                                      copyright file; for Windows the licence
#                                      texts of the runtime DLLs (runtime/)
#   share/markweave/examples/host/     the example hosts, buildable from the
#                                      installed tree alone
# `cpack -G ZIP` in the build folder zips the same tree, stripped; on Linux,
# `cpack -G DEB` makes the Debian package of it (scripts/package.sh, with
# the prefix /usr).
include(CMakePackageConfigHelpers)

# The headers a host includes; each compiles alone from this list (see the
# public_headers test).
set(MW_PUBLIC_HEADERS
  FileError.h GetNewSym.h Markweave.h MarkweaveExport.h MarkweaveFile.h MarkweaveObserver.h MarkweaveVersion.h
  MarkweaveMigration.h MessageSink.h SymIndex.h markweave_c.h)
list(TRANSFORM MW_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/ OUTPUT_VARIABLE mw_public_header_paths)

set(mw_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/markweave)

install(TARGETS markweave EXPORT markweaveTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  # A shared library is read, not run: no execute bits (as Debian ships them).
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS markweave_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Written at build time from the tool's command-line definition.
if(TARGET mw_cli_docs_files)
  install(DIRECTORY ${MW_CLI_DOCS_MAN1}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1")
  install(FILES ${MW_CLI_DOCS_BASH} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${MW_CLI_DOCS_ZSH} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()
install(FILES ${mw_public_header_paths} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/markweave)
# Every doc: the tool's --help and host.md name several, and they link to
# one another.
file(GLOB mw_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${mw_docs} ${PROJECT_SOURCE_DIR}/docs/gallery.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  # The licence as Debian's machine-readable copyright file, made from
  # LICENSE: its copyright line, and its text as the Expat licence's
  # paragraph (each line indented, an empty one as " .").
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE mw_licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" mw_copyright_line "${mw_licence}")
  set(mw_copyright_holder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n+" "" mw_licence_text "${mw_licence}")
  string(STRIP "${mw_licence_text}" mw_licence_text)
  string(REPLACE "\n\n" "\n.\n" mw_licence_text "${mw_licence_text}")
  string(REPLACE "\n" "\n " mw_licence_text "${mw_licence_text}")
  if(mw_copyright_holder STREQUAL "" OR mw_licence_text STREQUAL "")
    message(FATAL_ERROR "LICENSE: no copyright line, or no text after it")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: markweave\n\n"
    "Files: *\n"
    "Copyright: ${mw_copyright_holder}\n"
    "License: Expat\n"
    " ${mw_licence_text}\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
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
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
# What a host gets is stripped: no debug sections in the DLL or the tool.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME markweave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME markweave-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})

# The Debian package: one package, markweave, with the tool, the library,
# the headers, the CMake and pkg-config files, the man pages, the completion
# and the docs. Its dependencies are those Debian declares for the shared
# libraries the tool and the library link (dpkg-shlibdeps); its own shlibs
# file lets a package built against libmarkweave.so.0 depend on it. CPack
# adds the ldconfig calls of a package with a library in /usr/lib.
set(MW_DEB_MAINTAINER "The markweave developers <markweave@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "migrates old GIS symbol libraries into one new-format symbol library")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"markweave converts a desktop GIS application's old symbol libraries (point
symbols, fill patterns and line styles) into one new-format symbol library,
and writes a symbol index file that maps every old shape to its new id.
Nothing is lost silently: what was not converted is reported, with why.
.
This package holds the command-line tool markweave (convert, dump, inspect,
render, export, lookup), the shared library libmarkweave.so.0 with its C++
and C headers, its CMake package and pkg-config file, and the example hosts.")
set(CPACK_DEBIAN_PACKAGE_NAME markweave)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MW_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The loader's cache is renewed by the ldconfig trigger, as Debian's library
# packages do (CPack's own ldconfig calls in postinst and postrm stay).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers)
# Debian's man pages are compressed, and a package has its changelog: done
# in the staged tree, before the package is made of it. The changelog's
# date is the configure time's (or SOURCE_DATE_EPOCH's).
string(TIMESTAMP CPACK_MW_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_MW_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/mw_deb_staging.cmake)
include(CPack)
