# Installing (GNUInstallDirs) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
# Debian's place for the package's documents, whatever the project is called.
set(AKTENHORT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/aktenhort)

set(AKTENHORT_SUMMARY_EN "Client for a hosted document safe")
set(AKTENHORT_SUMMARY_DE "Client für einen gehosteten Dokumententresor")

configure_file(${PROJECT_SOURCE_DIR}/packaging/aktenhort.desktop.in
               ${PROJECT_BINARY_DIR}/packaging/${AKTENHORT_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/aktenhort.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${AKTENHORT_APP_ID}.metainfo.xml @ONLY)

install(TARGETS aktenhort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/${AKTENHORT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${AKTENHORT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${AKTENHORT_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${AKTENHORT_APP_ID}.svg)
foreach(size ${AKTENHORT_ICON_SIZES})
  install(FILES ${PROJECT_BINARY_DIR}/icons/aktenhort-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${AKTENHORT_APP_ID}.png)
endforeach()
# The Debian package carries its copyright and changelog in its doc folder,
# and a manual page.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${AKTENHORT_DOC_DIR})
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/aktenhort.1.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/aktenhort.1 > ${PROJECT_BINARY_DIR}/packaging/aktenhort.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/aktenhort.1)
add_custom_target(aktenhort_package_docs ALL DEPENDS
    ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${PROJECT_BINARY_DIR}/packaging/aktenhort.1.gz)
# Everything the install rules name is made with the program, so that
# `cmake --install` and `cpack` work after building just `aktenhort`.
add_dependencies(aktenhort aktenhort_icons aktenhort_package_docs)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${AKTENHORT_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/aktenhort.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Only what `aktenhort` needs goes into the package (not the demo server).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME aktenhort)
set(CPACK_PACKAGE_VENDOR "Aktenhort")
set(CPACK_PACKAGE_CONTACT "Aktenhort <aktenhort@quendix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${AKTENHORT_SUMMARY_EN}")
set(CPACK_PACKAGE_DESCRIPTION
    "Aktenhort signs in to one server of a hosted document safe and lets the\n"
    "user browse its folders, open, upload and version documents. It keeps the\n"
    "last listing of every folder and a copy of every downloaded document for\n"
    "use without a connection.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${AKTENHORT_PRODUCT_WEB_ADDRESS}")
# Libraries the binary links are found by dpkg-shlibdeps; the QML modules,
# Qt plugins and libcurl it loads at run time are not, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-templates, qml6-module-qtquick-window, \
qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, \
qml6-module-qtquick-dialogs, qt6-qpa-plugins, libqt6sql6-sqlite, libcurl4 (>= 7.85.0)")
# A platform theme gives Qt the desktop's own file dialog; without one the
# product shows its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, xdg-desktop-portal, \
qt6-gtk-platformtheme | qt6-xdgdesktopportal-platformtheme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
