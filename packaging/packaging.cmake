# The two Debian packages: `murmelo` (the desktop client with its menu entry,
# icons and AppStream data) and `murmelo-server` (the server as a hardened
# systemd service). Build them with scripts/package, or `cpack -G DEB` in the
# build folder after a build (`-B packages` keeps them together). A build
# without one of the binaries (the fuzzing build has neither) packages the rest.

set(MURMELO_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(MURMELO_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
# Debian orders "~" before anything, so 0.10.0~beta.8 comes before 0.10.0.
string(REPLACE "-" "~" MURMELO_DEB_UPSTREAM "${MURMELO_VERSION}")
set(MURMELO_DEB_VERSION "${MURMELO_DEB_UPSTREAM}-1")
string(TIMESTAMP MURMELO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP MURMELO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# Each package's documentation: the copyright file and a compressed changelog.
function(murmelo_package_docs component package)
  set(MURMELO_PACKAGE_NAME "${package}")
  configure_file("${MURMELO_PACKAGING_DIR}/changelog.Debian.in" "${MURMELO_PACKAGING_OUT}/${package}/changelog.Debian" @ONLY)
  execute_process(COMMAND gzip -9nf "${MURMELO_PACKAGING_OUT}/${package}/changelog.Debian" RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "could not compress the ${package} changelog")
  endif()
  install(FILES "${MURMELO_PACKAGING_DIR}/copyright" "${MURMELO_PACKAGING_OUT}/${package}/changelog.Debian.gz"
          DESTINATION "share/doc/${package}" COMPONENT ${component})
endfunction()

if(TARGET murmelo)
  install(TARGETS murmelo RUNTIME DESTINATION bin COMPONENT host)
  install(FILES "${MURMELO_PACKAGING_DIR}/host/murmelo.desktop" DESTINATION share/applications COMPONENT host)
  configure_file("${MURMELO_PACKAGING_DIR}/host/org.murmelo.Murmelo.metainfo.xml"
                 "${MURMELO_PACKAGING_OUT}/org.murmelo.Murmelo.metainfo.xml" @ONLY)
  install(FILES "${MURMELO_PACKAGING_OUT}/org.murmelo.Murmelo.metainfo.xml" DESTINATION share/metainfo COMPONENT host)
  set(_icons "${CMAKE_SOURCE_DIR}/client/host/icons")
  foreach(_size IN ITEMS 32x32 128x128)
    install(FILES "${_icons}/${_size}.png" DESTINATION "share/icons/hicolor/${_size}/apps" RENAME murmelo.png COMPONENT host)
  endforeach()
  install(FILES "${_icons}/128x128@2x.png" DESTINATION share/icons/hicolor/256x256/apps RENAME murmelo.png COMPONENT host)
  murmelo_package_docs(host murmelo)
endif()

if(TARGET murmelo-server)
  install(TARGETS murmelo-server RUNTIME DESTINATION bin COMPONENT server)
  install(PROGRAMS "${MURMELO_PACKAGING_DIR}/server/murmelo-server-create-admin" DESTINATION sbin COMPONENT server)
  # Absolute: these belong where the system looks for them, whatever the prefix.
  install(FILES "${MURMELO_PACKAGING_DIR}/server/murmelo-server.service" DESTINATION /lib/systemd/system COMPONENT server)
  install(FILES "${MURMELO_PACKAGING_DIR}/server/server.conf" DESTINATION /etc/murmelo COMPONENT server)
  murmelo_package_docs(server murmelo-server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION "${MURMELO_DEB_UPSTREAM}")
set(CPACK_PACKAGE_VENDOR "Murmelo")
set(CPACK_PACKAGE_CONTACT "Murmelo developers <developers@murmelo.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
if(TARGET murmelo)
  list(APPEND CPACK_COMPONENTS_ALL host)
endif()
if(TARGET murmelo-server)
  list(APPEND CPACK_COMPONENTS_ALL server)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME murmelo)
# The window system plugin and the colour emoji the page draws are loaded at run
# time, so the library scan cannot find them.
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "fonts-noto-color-emoji, qt6-qpa-plugins")
set(CPACK_DEBIAN_HOST_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_COMPONENT_HOST_DESCRIPTION "Private voice and text chat for groups of friends
The Murmelo desktop client: voice channels with push-to-talk and noise
suppression, direct messages, guilds with text channels, pictures and
replies. Its interface is in Russian.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME murmelo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${MURMELO_PACKAGING_DIR}/server/postinst;${MURMELO_PACKAGING_DIR}/server/postrm;${MURMELO_PACKAGING_DIR}/server/conffiles")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Server for the Murmelo voice and text chat
The server a group of friends runs for their Murmelo clients: accounts,
friends, guilds, messages and the signalling of voice channels, on an
embedded SQLite database, as a hardened systemd service.")

include(CPack)
