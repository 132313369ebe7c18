# make install: the game in games/ (not the scenario runner, the demo or the
# tests), its assets in share/brimhollow, the menu entry, the icons, the
# software centre's metainfo, the manual page, the changelog and the licence;
# the score service in sbin/ with its systemd unit and manual page when the
# service is part of the build.
# make package: the same as two .debs, brimhollow (the game) and
# brimhollow-scores (the service, which players do not need), whose
# dependencies are the Debian runtime packages of the libraries they link.
set(BRIM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/brimhollow)
set(BRIM_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

# The manual pages and the changelog, compressed the way Debian wants them:
# gzip -9 without a name or time stamp, so the bytes do not depend on the build.
set(BRIM_COMPRESSED)
foreach(source IN ITEMS man/brimhollow.6 man/brimhollow-scores.8 changelog)
  get_filename_component(name ${source} NAME)
  set(out ${BRIM_PACKAGING_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/${source} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${source}
    COMMENT "Compressing ${name}")
  list(APPEND BRIM_COMPRESSED ${out})
endforeach()
add_custom_target(package_docs ALL DEPENDS ${BRIM_COMPRESSED})

# The software centre's screenshots, taken by the scenario runner; they go on
# the publisher's site under screenshots/, where the metainfo points.
set(BRIM_SCREENSHOT_SCRIPTS
    ${CMAKE_SOURCE_DIR}/packaging/screenshots/main-menu.txt
    ${CMAKE_SOURCE_DIR}/packaging/screenshots/play.txt
    ${CMAKE_SOURCE_DIR}/packaging/screenshots/help.txt)
set(BRIM_SCREENSHOTS)
foreach(script IN LISTS BRIM_SCREENSHOT_SCRIPTS)
  get_filename_component(name ${script} NAME_WE)
  list(APPEND BRIM_SCREENSHOTS ${BRIM_SCREENSHOT_DIR}/${name}.png)
endforeach()
add_custom_command(OUTPUT ${BRIM_SCREENSHOTS}
  COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brimhollow-scenario>
          "-DSCRIPTS=${BRIM_SCREENSHOT_SCRIPTS}" -DWORK=${BRIM_PACKAGING_DIR}/screenshot-runs
          -DOUT=${BRIM_SCREENSHOT_DIR} -P ${CMAKE_SOURCE_DIR}/packaging/screenshots.cmake
  DEPENDS brimhollow-scenario ${BRIM_SCREENSHOT_SCRIPTS} ${CMAKE_SOURCE_DIR}/packaging/screenshots.cmake
          ${BRIM_GAME_DIR}/.assets-stamp
  COMMENT "Taking the software centre's screenshots" VERBATIM)
add_custom_target(screenshots ALL DEPENDS ${BRIM_SCREENSHOTS})
add_dependencies(screenshots assets)

set(BRIM_METAINFO ${BRIM_PACKAGING_DIR}/example.brimhollow.Brimhollow.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/brimhollow.metainfo.xml.in ${BRIM_METAINFO} @ONLY)

# --- the game -------------------------------------------------------------
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)
install(TARGETS brimhollow RUNTIME DESTINATION games COMPONENT game)
# The generated assets only: player files of an old run in the build's game
# folder stay behind.
install(DIRECTORY ${BRIM_GAME_DIR}/data ${BRIM_GAME_DIR}/sound DESTINATION ${BRIM_SHARE_DIR}
        COMPONENT game
        PATTERN settings.dat EXCLUDE PATTERN records.dat EXCLUDE PATTERN boss.dat EXCLUDE
        PATTERN controls.ini EXCLUDE PATTERN "*.tmp" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${BRIM_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brimhollow COMPONENT game)
install(FILES ${BRIM_PACKAGING_DIR}/brimhollow.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brimhollow.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${BRIM_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
# Replay files (*.bhreplay) as a type of their own, opened by the desktop entry.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brimhollow.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT game)
set(BRIM_ICONS ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${BRIM_GAME_DIR}/data/icon.png
        DESTINATION ${BRIM_ICONS}/64x64/apps RENAME brimhollow.png COMPONENT game)
foreach(size 128 256)
  install(FILES ${BRIM_ICON_DIR}/icon-${size}.png
          DESTINATION ${BRIM_ICONS}/${size}x${size}/apps RENAME brimhollow.png COMPONENT game)
endforeach()
install(FILES ${BRIM_ICON_DIR}/icon.svg
        DESTINATION ${BRIM_ICONS}/scalable/apps RENAME brimhollow.svg COMPONENT game)

# --- the score service ----------------------------------------------------
# The watch page's files, when the build made its WebAssembly module.
if(TARGET brimhollow-scores AND TARGET watch_module)
  install(DIRECTORY ${BRIM_WATCH_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/brimhollow-scores/watch
          COMPONENT scores)
endif()
if(TARGET brimhollow-scores)
  install(TARGETS brimhollow-scores RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT scores)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${BRIM_PACKAGING_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brimhollow-scores COMPONENT scores)
  install(FILES ${BRIM_PACKAGING_DIR}/brimhollow-scores.8.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT scores)
  # The replay checker is the service's own helper, run by it, never by a person.
  install(TARGETS brimhollow-replay-check
          RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/brimhollow-scores COMPONENT scores)
  # Linked statically (service/CMakeLists.txt): what lintian says of that.
  if(NOT BRIM_SANITIZE)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/brimhollow-scores.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME brimhollow-scores COMPONENT scores)
  endif()
  # The units name the service where this installation puts it (the prefix is
  # only known when installing: /usr for the package, /usr/local by default).
  # systemd reads units from both lib/systemd/system folders. The service, and
  # its replay checkers for a PostgreSQL database shared by several machines.
  foreach(unit_name brimhollow-scores.service brimhollow-scores-verify.service)
    set(BRIM_UNIT ${BRIM_PACKAGING_DIR}/${unit_name})
    install(CODE "
      file(READ \"${CMAKE_SOURCE_DIR}/packaging/${unit_name}\" unit)
      string(REPLACE \"/usr/sbin/\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}/\" unit \"\${unit}\")
      file(WRITE \"${BRIM_UNIT}\" \"\${unit}\")" COMPONENT scores)
    install(FILES ${BRIM_UNIT} DESTINATION lib/systemd/system COMPONENT scores)
  endforeach()
endif()

# --- the .debs ------------------------------------------------------------
# Each description's first line is its synopsis (with no summary of its own,
# CPack would put one in front of both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimhollow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brimhollow")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "Brimhollow developers <brimhollow@brimhollow.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
if(TARGET brimhollow-scores)
  list(APPEND CPACK_COMPONENTS_ALL scores)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BRIM_PUBLISHER_URL})
# Both come from one source, whose changelog they carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE brimhollow)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME brimhollow)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Web links open through xdg-open; the game runs without it.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_GAME_DESCRIPTION
"side-view platform action game in a moonlit graveyard
Walk the hero to the right through an endless graveyard built anew for every
level, jump onto platforms, and fight zombies, witches and skeletons with a
cord and thrown missiles while the level clock runs down. Bonuses add points,
ammunition, health or a life, or make the cord strong for a while.
.
Three difficulties each keep their own high-score table, and results can be
sent to an online score table. The game is played with the keyboard, the
mouse or a game pad, in a window or full screen, and draws without a
graphics card too.")

set(CPACK_DEBIAN_SCORES_PACKAGE_NAME brimhollow-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
# The replay checker holds the game's rules itself and reads no game file:
# the service needs nothing of the game's package. The watch page draws with
# the installed game's pictures, so the game is recommended beside it.
set(CPACK_DEBIAN_SCORES_PACKAGE_RECOMMENDS "brimhollow (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SCORES_DESCRIPTION
"online score service of the game Brimhollow
The HTTP service the game Brimhollow sends its results to, with the page
that lists the world's best scores. It keeps the scores in SQLite, or in
PostgreSQL when several instances share one table behind a load balancer,
and checks every submitted game's replay before taking its score. Any
verified game can be watched again in the browser, with the pictures of the
game's package when it is installed.
.
The package ships a locked-down systemd unit, not enabled on installation.")
include(CPack)
