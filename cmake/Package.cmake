# The installed documentation and the Debian package erphost_<version>_<arch>.deb (CPack).

# The host's libraries the plug-in links against are erphost's own: beside the plug-in, found by
# both from where they are installed.
install(TARGETS host platform LIBRARY DESTINATION ${VARNEX_PLUGIN_INSTALL_DIR})
set_target_properties(host platform varnex PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(erphost PROPERTIES INSTALL_RPATH "$ORIGIN/${VARNEX_PLUGIN_FROM_BIN}")

# The docs as they stand in the tree, whatever pages docs/ holds.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# A Debian package carries its copyright and a changelog of its version in its doc folder.
set(VARNEX_MAINTAINER "varnex developers <dev@example.invalid>")
string(TIMESTAMP VARNEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(debianDir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debianDir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${debianDir}/changelog.gz
  COMMAND gzip -9nkf ${debianDir}/changelog
  DEPENDS ${debianDir}/changelog)
add_custom_target(erphost_changelog ALL DEPENDS ${debianDir}/changelog.gz)
install(FILES ${debianDir}/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME erphost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${VARNEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "re-posts the loan-out movement ledger of an ERP company")
set(CPACK_PACKAGE_DESCRIPTION "erphost runs the job that re-posts the loan-out movement ledger\n\
(JSKKCA) of a company database, on SQLite or PostgreSQL: from the command\n\
line, as a check that changes nothing, as a repair of the rows that differ,\n\
or in its window.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries erphost and the plug-in link, as the system's packages that hold them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
if(TARGET erphost_gui)
  # Without a CJK font the window's captions are boxes.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wqy-microhei)
endif()
include(CPack)
