# The Debian packages (make deb): quillon-cli, what a production machine needs without Qt
# Widgets, and quillon, the desktop program on top of it. Shared-library dependencies come from
# dpkg-shlibdeps; the compiler and linker flags from dpkg-buildflags (the Makefile).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon developers <quillon@quillon.example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET quillon)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quillon)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillon.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Printers on Bluetooth are reached through the system's BlueZ service.
# libpq is loaded only for a line's shared PostgreSQL ledger.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez, libpq5")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(_about "Quillon connects to one printer over a serial port, USB HID or Bluetooth\n\
SPP, writes its settings, downloads language packs, firmware and logos, and\n\
prints test pages.")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME quillon-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "set up, upgrade and test mini thermal receipt printers from a shell\n${_about}\n\
This package holds the command-line tool for scripts and production lines\n\
(quillon-cli), which also provisions many printers at once, and a virtual\n\
printer on a pseudo-terminal (quillon-vprinter); it needs no Qt Widgets.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quillon)
set(CPACK_COMPONENT_DESKTOP_DEPENDS cli)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "set up, upgrade and test mini thermal receipt printers\n${_about}\n\
This package holds the desktop program (quillon), which can also start with a\n\
virtual printer attached to try every function without hardware.")

# What every Debian package carries in its documentation folder.
set(_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${_doc})
execute_process(COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
                OUTPUT_FILE ${_doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES debian/copyright ${_doc}/changelog.gz DESTINATION ${QUILLON_CLI_DOCDIR} COMPONENT cli)
if(TARGET quillon)
  install(FILES debian/copyright ${_doc}/changelog.gz DESTINATION ${QUILLON_DESKTOP_DOCDIR}
          COMPONENT desktop)
endif()
include(CPack)
