# The manual page orelode(1), written in scdoc, and the shell completions.
# Included from packaging/CMakeLists.txt.

# The page: docs/orelode.1.scd turned into roff by scdoc (dated by
# SOURCE_DATE_EPOCH when the environment sets it, else today), then compressed
# with neither name nor time stamp in the gzip header, as Debian's packages
# need it.
find_program(SCDOC scdoc)
if(SCDOC)
  set(ORELODE_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/docs/orelode.1.scd)
  set(ORELODE_MANUAL_PAGE ${CMAKE_CURRENT_BINARY_DIR}/orelode.1)
  add_custom_command(OUTPUT ${ORELODE_MANUAL_PAGE} ${ORELODE_MANUAL_PAGE}.gz
    COMMAND sh -c "\"$1\" < \"$2\" > \"$3\"" scdoc ${SCDOC} ${ORELODE_MANUAL_SOURCE} ${ORELODE_MANUAL_PAGE}
    COMMAND ${GZIP} -9nkf ${ORELODE_MANUAL_PAGE}
    DEPENDS ${ORELODE_MANUAL_SOURCE}
    COMMENT "Writing the manual page orelode.1"
    VERBATIM)
  add_custom_target(orelode_manual ALL DEPENDS ${ORELODE_MANUAL_PAGE}.gz)
  install(FILES ${ORELODE_MANUAL_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual page orelode(1) is not built")
endif()

# Completion of the options, their values and file names, where bash and
# Debian's zsh look for them.
install(FILES completions/orelode.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME orelode)
install(FILES completions/_orelode DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
