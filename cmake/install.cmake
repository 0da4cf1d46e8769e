# Installing: the bundle goes in whole under <prefix>/lib, so that it keeps
# finding its own parts and the rules about copies of the helper hold for
# installed paths too; <prefix>/bin gets a link to its program, and the
# desktop gets an entry and the icon.
include(GNUInstallDirs)

install(DIRECTORY "${TESSAVIN_BUNDLE_DIR}" DESTINATION lib USE_SOURCE_PERMISSIONS)

# The bundle's programs and module are files of a folder, not targets, so
# neither `cmake --install --strip` nor CPACK_STRIP_FILES reaches them; strip
# them in place when either asks for it.
if(CMAKE_STRIP)
  set(installed_bundle "lib/${TESSAVIN_APP_NAME}.app/Contents")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(binary \"MacOS/${TESSAVIN_APP_NAME}\" Helpers/${TESSAVIN_HOST_FILE_NAME} PlugIns/${TESSAVIN_WINDOW_MODULE_FILE_NAME})
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed_bundle}/\${binary}\")
        if(EXISTS \"\${file}\")
          execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                  --remove-section=.note \"\${file}\" RESULT_VARIABLE failed)
          if(failed)
            message(FATAL_ERROR \"could not strip \${file}\")
          endif()
        endif()
      endforeach()
    endif()")
endif()

# A relative link, so that the installed tree works under any prefix.
set(command_link "${CMAKE_BINARY_DIR}/install/tessavin-browser-helper")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install")
file(CREATE_LINK "../lib/${TESSAVIN_APP_NAME}.app/Contents/MacOS/${TESSAVIN_APP_NAME}" "${command_link}"
     SYMBOLIC)
install(FILES "${command_link}" DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES "${TESSAVIN_DESKTOP_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# What software centres show of the application (AppStream).
install(FILES "${TESSAVIN_METAINFO_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# What Debian asks of every package: the copyright, the changelog and a
# manual page, compressed as dpkg tools expect (no name or time stamp inside);
# README beside them, compressed as Debian compresses documents over 4 kB.
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/tessavin-browser-helper")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/install/changelog.gz"
  COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${CMAKE_BINARY_DIR}/install/changelog.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
  VERBATIM)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/install/README.md.gz"
  COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/README.md" > "${CMAKE_BINARY_DIR}/install/README.md.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/README.md"
  VERBATIM)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/install/tessavin-browser-helper.1.gz"
  COMMAND gzip -9nc "${TESSAVIN_MAN_PAGE}" > "${CMAKE_BINARY_DIR}/install/tessavin-browser-helper.1.gz"
  DEPENDS "${TESSAVIN_MAN_PAGE}"
  VERBATIM)
add_custom_target(package_docs ALL
  DEPENDS "${CMAKE_BINARY_DIR}/install/changelog.gz" "${CMAKE_BINARY_DIR}/install/README.md.gz"
          "${CMAKE_BINARY_DIR}/install/tessavin-browser-helper.1.gz")
add_dependencies(package_docs man_page_file)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${CMAKE_BINARY_DIR}/install/changelog.gz"
              "${CMAKE_BINARY_DIR}/install/README.md.gz"
        DESTINATION "${doc_dir}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES "${CMAKE_BINARY_DIR}/install/tessavin-browser-helper.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(TESSAVIN_BUILD_APP)
  foreach(size 16 24 32 48 64 128 256 512)
    install(FILES "${TESSAVIN_BUNDLE_CONTENTS}/Resources/icons/tessavin-browser-helper-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME tessavin-browser-helper.png)
  endforeach()
endif()

# A Debian package of the same tree: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME "tessavin-browser-helper")
set(CPACK_PACKAGE_VENDOR "Tessavin")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tessavin <support@tessavin.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "connects the Tessavin browser extension to your vault")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessavin <support@tessavin.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${TESSAVIN_DOWNLOAD_PAGE}")
# Runtime dependencies come from the binaries themselves, window module
# included, and expat, which they load only when an XML property list must
# be parsed, so that no binary names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libexpat1 (>= 2.4)")
# The toolkit loads its Wayland plugin by itself, so no binary names it; on
# a Wayland desktop without it the window opens through X11, if at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_PACKAGE_DESCRIPTION
"Tessavin Browser Helper lets the Tessavin password manager's extension in
Google Chrome, Microsoft Edge, Brave, Chromium and Firefox reach your vault.
It places, checks, repairs and removes the browsers' native-messaging host
manifests and proves that the vault file can be read. The vault never leaves
the computer: the bundled host only hands the encrypted vault file to the
extension.

It offers a small window and a command line: tessavin-browser-helper
--connect, --disconnect and --status.")
set(CPACK_STRIP_FILES ON)
include(CPack)
