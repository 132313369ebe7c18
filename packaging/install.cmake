# make install: the game (not the scenario runner, the demo or the tests),
# its assets in share/brimhollow, the menu entry and the icon; the score
# service and an example systemd unit when the service is part of the build.
# make package: the same as a .deb whose dependencies are the Debian runtime
# packages of the libraries the programs link.
set(BRIM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/brimhollow)

install(TARGETS brimhollow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The generated assets only: player files of an old run in the build's game
# folder stay behind.
install(DIRECTORY ${BRIM_GAME_DIR}/data ${BRIM_GAME_DIR}/sound DESTINATION ${BRIM_SHARE_DIR}
        PATTERN settings.dat EXCLUDE PATTERN records.dat EXCLUDE PATTERN boss.dat EXCLUDE
        PATTERN "*.tmp" EXCLUDE)
# The licence, where Debian looks for it.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brimhollow)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brimhollow.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRIM_GAME_DIR}/data/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME brimhollow.png)

if(TARGET brimhollow-scores)
  install(TARGETS brimhollow-scores RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The service runs its replay checker from beside itself.
  install(TARGETS brimhollow-replay-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The unit names the service where this installation puts it (the prefix is
  # only known when installing: /usr for the package, /usr/local by default).
  set(BRIM_UNIT ${CMAKE_BINARY_DIR}/packaging/brimhollow-scores.service)
  install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/packaging/brimhollow-scores.service\" unit)
    string(REPLACE \"/usr/bin/\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\" unit \"\${unit}\")
    file(WRITE \"${BRIM_UNIT}\" \"\${unit}\")")
  install(FILES ${BRIM_UNIT} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brimhollow/examples)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimhollow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brimhollow")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "Brimhollow developers <brimhollow@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Side-view platform action game in a moonlit graveyard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Web links open through xdg-open; the game runs without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)
