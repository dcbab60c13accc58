# Installation into the desktop (executable, desktop entry, AppStream metadata, themed icons)
# and the Debian package, of the native build.

include(GNUInstallDirs)

set(ORVANE_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resources)

install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded by the engine into each web process; the program looks for it relative to itself.
install(TARGETS orvane_web_extension LIBRARY DESTINATION ${ORVANE_WEB_EXTENSIONS_DIR})

# The file names carry the application id: desktops match the running GtkApplication to its
# entry by that id, and software centres match the metadata to the entry by the same name.
install(FILES ${ORVANE_RESOURCES}/${ORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORVANE_RESOURCES}/${ORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ICON_SIZES comes from cmake/EmbeddedFiles.cmake, where the same images are embedded for the
# window icon, so the theme and the window show the same pictures.
foreach(size IN LISTS ICON_SIZES)
  install(FILES ${ORVANE_RESOURCES}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${ORVANE_APP_ID}.png)
endforeach()
install(FILES ${ORVANE_RESOURCES}/icons/orvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ORVANE_APP_ID}.svg)

# The manual page, and the changelog and copyright that a Debian package carries. Compressed
# without a name or time stamp, so that every build makes the same bytes.
set(ORVANE_DOC_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${ORVANE_DOC_BUILD_DIR}/orvane.1.gz ${ORVANE_DOC_BUILD_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_DOC_BUILD_DIR}
  COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${ORVANE_RESOURCES}/orvane.1
          ${ORVANE_DOC_BUILD_DIR}/orvane.1.gz
  COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${ORVANE_RESOURCES}/debian/changelog
          ${ORVANE_DOC_BUILD_DIR}/changelog.gz
  DEPENDS ${ORVANE_RESOURCES}/orvane.1 ${ORVANE_RESOURCES}/debian/changelog
  COMMENT "Compressing the manual page and the changelog"
  VERBATIM)
add_custom_target(orvane_docs ALL DEPENDS ${ORVANE_DOC_BUILD_DIR}/orvane.1.gz
                                          ${ORVANE_DOC_BUILD_DIR}/changelog.gz)
install(FILES ${ORVANE_DOC_BUILD_DIR}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORVANE_DOC_BUILD_DIR}/changelog.gz ${ORVANE_RESOURCES}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package. The icon cache and the desktop database are refreshed by the triggers that
# the icon theme and desktop-file-utils packages hold on these directories, so the package
# needs no maintainer scripts of its own.
set(ORVANE_PACKAGE_MAINTAINER "ORVANE desktop team <desktop@brevonco.com>"
    CACHE STRING "Maintainer of the Debian package: a name and an e-mail address")
set(CPACK_PACKAGE_NAME ${ORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "${ORVANE_AUTHORS}")
# The synopsis: Debian's tools want it to say what the package is without naming it again.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the ORVANE practice-management service")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# Package time stamps: SOURCE_DATE_EPOCH when the builder sets it, else the date of the latest
# changelog entry, as Debian's own tools take it. Two builds of one commit then make the same
# package.
file(STRINGS ${ORVANE_RESOURCES}/debian/changelog changelog_trailer REGEX "^ -- .*  .*$" LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  " "" changelog_date "${changelog_trailer}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE ORVANE_CHANGELOG_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0 OR NOT ORVANE_CHANGELOG_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cannot read the date of resources/debian/changelog: ${changelog_date}")
endif()
configure_file(cmake/CPackProject.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProject.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the synopsis line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The desktop client of ORVANE, the hosted practice-management service for
law practices. It shows the service in a window of its own, with a native
menu and keyboard shortcuts, an offline page, downloads saved to the
Downloads folder and the window's place remembered between runs.")
# The libraries come from the executable's own links. WebKit runs its web processes in a
# bubblewrap sandbox, with xdg-dbus-proxy filtering their bus access; both are programs that it
# starts, not libraries, so the scan of the links cannot find them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Spell checking finds nothing to check with until a dictionary of the user's language is there;
# any one satisfies this, English where none is.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")

# A source package is made from the tree, never from builds or the repository's metadata.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/out/" "__pycache__")

include(CPack)
