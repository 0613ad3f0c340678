# Installing and packaging: the program, the sample data it ships, its desktop integration
# (launcher, icons, AppStream metainfo, man page), the licence, and a .deb made by CPack
# (`cpack -G DEB` in the build folder). Paths are relative to the prefix, so an installed
# tree still works when moved.
include(GNUInstallDirs)

set(LOREWICK_APP_ID org.lorewick.Lorewick)
# The release of PROJECT_VERSION, as the metainfo and man page (ISO) and the changelog
# (RFC 2822) write it.
set(LOREWICK_RELEASE_DATE 2026-12-12)
set(LOREWICK_RELEASE_TIME "Sat, 12 Dec 2026 12:00:00 +0000")
set(LOREWICK_CONTACT "The Lorewick developers <lorewick@lorewick.org>")

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS lorewick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LOREWICK_DATA_DIR}/oracle.xml ${LOREWICK_DATA_DIR}/cards_summary.xml
              ${LOREWICK_DATA_DIR}/cards_index.xml ${LOREWICK_DATA_DIR}/Images
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lorewick/Data)

install(FILES ${packaging}/${LOREWICK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging}/${LOREWICK_APP_ID}.metainfo.xml.in
               ${generated}/${LOREWICK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${LOREWICK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/lorewick.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${LOREWICK_APP_ID}.svg)
foreach(size ${LOREWICK_ICON_SIZES})
    install(FILES ${LOREWICK_ICON_DIR}/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${LOREWICK_APP_ID}.png)
endforeach()

# The man page and the changelog are installed compressed, as Debian wants them.
configure_file(${packaging}/lorewick.1.in ${generated}/lorewick.1 @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
foreach(file lorewick.1 changelog)
    add_custom_command(OUTPUT ${generated}/${file}.gz
        COMMAND ${GZIP} -9nc ${generated}/${file} > ${generated}/${file}.gz
        DEPENDS ${generated}/${file}
        VERBATIM)
    list(APPEND compressed ${generated}/${file}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${generated}/lorewick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Named after the package (CMAKE_INSTALL_DOCDIR would use the project's capital letter).
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lorewick)

set(CPACK_PACKAGE_NAME lorewick)
set(CPACK_PACKAGE_VENDOR "The Lorewick developers")
set(CPACK_PACKAGE_CONTACT ${LOREWICK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reference for the cards of a collectible card game")
set(CPACK_PACKAGE_DESCRIPTION "Lorewick waits in the notification area and keeps a small window with every
card name and a type-ahead search box. A card opens in a card window with its
reference text and rulings, the cost symbols drawn as pictures and links to
other cards. A global hotkey looks up the text selected in any other program.
.
The package ships a small sample database of fictional cards; the program
converts the publisher's card files into its own database.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the card pages name are matched by their metric-compatible Liberation fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
# Qt loads its Wayland platform plugin at run time, so no library dependency names it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
