# Run by CPack on the staged tree, before it makes a package of it. For the
# Debian package, the man pages are compressed, as Debian ships them (gzip
# -9n: no name or time in the header, so the same page gives the same
# bytes); a link to a page becomes a link to the compressed page.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE mw_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS mw_staged)
  if(NOT path MATCHES "/share/man/([a-z_A-Z@.]+/)?man[^/]+/[^/]+$" OR path MATCHES "\\.gz$")
    continue()
  endif()
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" target)
    file(REMOVE "${path}")
    file(CREATE_LINK "${target}.gz" "${path}.gz" SYMBOLIC)
  else()
    execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip ${path} failed")
    endif()
  endif()
endforeach()

# The Debian changelog: one entry, for this package of the project's version.
file(GLOB mw_docdir LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_MW_DOCDIR}")
if(NOT mw_docdir)
  message(FATAL_ERROR "no ${CPACK_MW_DOCDIR} in the staged tree")
endif()
file(WRITE "${mw_docdir}/changelog.Debian"
  "${CPACK_DEBIAN_PACKAGE_NAME} (${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
  "  * markweave ${CPACK_PACKAGE_VERSION}, packaged from its own build (CPack).\n\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${CPACK_MW_CHANGELOG_DATE}\n")
execute_process(COMMAND gzip -9nf "${mw_docdir}/changelog.Debian" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${mw_docdir}/changelog.Debian failed")
endif()
