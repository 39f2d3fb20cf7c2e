# What `cmake --install` puts under the prefix, for a host:
#   lib (and bin on Windows)           the shared library, its import library,
#                                      the MinGW runtime DLLs (Windows)
#   include/markweave/                 the public headers
#   lib/cmake/markweave/               the package: find_package(markweave CONFIG),
#                                      imported target markweave::markweave
#   lib/pkgconfig/markweave.pc         for pkg-config
#   bin/markweave(.exe)                the command-line tool
# `cpack -G ZIP` in the build folder zips the same tree.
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
if(WIN32)
  install(FILES ${MW_MINGW_RUNTIME} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT markweaveTargets NAMESPACE markweave:: DESTINATION ${mw_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/markweaveConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/markweaveConfig.cmake INSTALL_DESTINATION ${mw_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/markweaveConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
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
set(CPACK_PACKAGE_NAME markweave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_PACKAGE_FILE_NAME markweave-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
