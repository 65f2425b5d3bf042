# The installed documentation and the Debian package erphost_<version>_<arch>.deb (CPack).

# The host's libraries the plug-in links against are erphost's own: beside the plug-in, found by
# both from where they are installed.
install(TARGETS host platform LIBRARY DESTINATION ${VARNEX_PLUGIN_INSTALL_DIR})
set_target_properties(host platform varnex PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(erphost PROPERTIES INSTALL_RPATH "$ORIGIN/${VARNEX_PLUGIN_FROM_BIN}")

# The docs as they stand in the tree, whatever pages docs/ holds.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The nightly repair: a timer and its service per database named in /etc/erphost/config, run as
# the system user erphost, which the package's postinst makes (systemd-sysusers). The units name
# /usr/bin/erphost, where the package puts it.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/systemd/erphost-repair@.service
  ${PROJECT_SOURCE_DIR}/cmake/systemd/erphost-repair@.timer
  DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/systemd/erphost.sysusers
  DESTINATION lib/sysusers.d RENAME erphost.conf)

# A Debian package carries its copyright and a changelog of its version in its doc folder. The
# changelog is dated by the last commit, and rewritten by every build, so that a new commit dates
# it without a new configuration.
set(VARNEX_MAINTAINER "varnex developers <dev@example.invalid>")
set(debianDir ${PROJECT_BINARY_DIR}/debian)
add_custom_target(erphost_changelog ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in -DOUTPUT_DIR=${debianDir}
          -DPROJECT_VERSION=${PROJECT_VERSION} -DVARNEX_MAINTAINER=${VARNEX_MAINTAINER}
          -P ${PROJECT_SOURCE_DIR}/cmake/debian/WriteChangelog.cmake
  BYPRODUCTS ${debianDir}/changelog ${debianDir}/changelog.gz
  VERBATIM)
install(FILES ${debianDir}/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Every file of the package, and the package itself, carries the last commit's time (read when
# cpack starts), so that two packages of one commit are the same bytes.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "include(\"${PROJECT_SOURCE_DIR}/cmake/SourceDateEpoch.cmake\")\n"
  "source_date_epoch(epoch \"${PROJECT_SOURCE_DIR}\")\n"
  "set(ENV{SOURCE_DATE_EPOCH} \${epoch})\n")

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
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(TARGET erphost_gui)
  # Without a CJK font the window's captions are boxes; without Qt's Chinese translations its
  # own buttons (in message boxes) are in English.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
endif()
include(CPack)
