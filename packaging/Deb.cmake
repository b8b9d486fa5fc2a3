# The Debian package (make deb): the three programs, the desktop entry and icon, and the udev
# rule template, under /usr; the shared-library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon developers <quillon@quillon.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up, upgrade and test mini thermal receipt printers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillon connects to one printer over a serial port, USB HID or Bluetooth\n\
SPP, writes its settings, downloads language packs, firmware and logos, and\n\
prints test pages. It comes as a desktop program (quillon), a command-line\n\
tool for scripts and production lines (quillon-cli) and a virtual printer on\n\
a pseudo-terminal (quillon-vprinter).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillon.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What every Debian package carries in its documentation folder.
set(_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${_doc})
execute_process(COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
                OUTPUT_FILE ${_doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES debian/copyright ${_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
