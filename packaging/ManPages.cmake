# A manual page for each program, made by help2man from the program's own --help, so the two
# never disagree; built with the programs, installed with the part that holds each.
find_program(HELP2MAN help2man REQUIRED)

# quillon_man_page(TARGET COMPONENT SUMMARY)
function(quillon_man_page target component summary)
  set(_page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  # The desktop program parses its options inside a QApplication, which needs a display.
  add_custom_command(
    OUTPUT ${_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
            "--name=${summary}" --output=${_page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${_page}
    DEPENDS ${target}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(man_${target} ALL DEPENDS ${_page}.gz)
  add_dependencies(man_pages man_${target})
  install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

add_custom_target(man_pages)
quillon_man_page(quillon-cli cli "set up, upgrade and test mini thermal receipt printers from a shell")
quillon_man_page(quillon-vprinter cli "a virtual mini thermal receipt printer on a pseudo-terminal")
if(TARGET quillon)
  quillon_man_page(quillon desktop "set up, upgrade and test mini thermal receipt printers")
endif()
