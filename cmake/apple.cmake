# The application bundle as macOS wants it, built by the same targets as
# elsewhere: CMake makes the program a bundle of its own (MACOSX_BUNDLE) and
# puts the host, the window module and the resources inside it by generator
# expression, so that multi-configuration generators (Xcode, Ninja
# Multi-Config) get one whole bundle per configuration:
#   <build>[/<config>]/Tessavin Browser Helper.app/Contents/
#     Info.plist, MacOS/<program>, Helpers/pellorn-native-host,
#     PlugIns/libtessavin-window.so, Frameworks/ (Qt, by macdeployqt),
#     Resources/AppIcon.icns, icons/, translations/
# With a single-configuration generator the bundle lies where the other
# systems' build has it, so the tests find it at TESSAVIN_BUNDLE_DIR.
# Shipping (signing, the installer package, notarising) is packaging/macos/release.

# expat is macOS's own (the SDK's libexpat.tbd, the system's dylib at run
# time). A Homebrew copy holds one processor and would be copied into the
# bundle; CMAKE_PREFIX_PATH must not name one.
set(homebrew "^(/opt/homebrew|/usr/local)/")
if(EXPAT_LIBRARY MATCHES "${homebrew}" OR EXPAT_INCLUDE_DIR MATCHES "${homebrew}")
  message(FATAL_ERROR "expat must be macOS's own, not ${EXPAT_LIBRARY} (${EXPAT_INCLUDE_DIR}): "
                      "leave Homebrew's expat out of CMAKE_PREFIX_PATH")
endif()

get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(bundle_contents "$<TARGET_BUNDLE_CONTENT_DIR:helper>")

# CMake writes each bundle's Info.plist from a template; ours, filled in.
configure_file("${PROJECT_SOURCE_DIR}/cmake/Info.plist.in" "${CMAKE_BINARY_DIR}/apple/Info.plist.in"
               @ONLY)
set_target_properties(helper PROPERTIES
  MACOSX_BUNDLE ON
  MACOSX_BUNDLE_INFO_PLIST "${CMAKE_BINARY_DIR}/apple/Info.plist.in"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
  # Qt's frameworks and any other library macdeployqt copies in.
  BUILD_RPATH "@executable_path/../Frameworks"
  INSTALL_RPATH "@executable_path/../Frameworks")
if(TARGET pellorn_native_host)
  set_target_properties(pellorn_native_host PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${bundle_contents}/Helpers")
endif()
if(TARGET window)
  # utf8proc goes inside the module as into the program: nothing of
  # Homebrew's may be needed at run time.
  set_target_properties(window PROPERTIES
    TESSAVIN_STATIC_LIBRARIES ON
    LIBRARY_OUTPUT_DIRECTORY "${bundle_contents}/PlugIns"
    BUILD_RPATH "@loader_path/../Frameworks"
    INSTALL_RPATH "@loader_path/../Frameworks")
endif()

# Resources are drawn and compiled into the single-configuration folder;
# a multi-configuration build copies them into each configuration's bundle.
if(multi_config)
  add_custom_target(apple_bundle_resources ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${TESSAVIN_BUNDLE_CONTENTS}/Resources"
            "${bundle_contents}/Resources"
    VERBATIM)
  add_dependencies(apple_bundle_resources helper)
  if(TARGET window)
    add_dependencies(apple_bundle_resources window)
  endif()
endif()

if(TARGET window)
  # The icon macOS shows (Info.plist's CFBundleIconFile "AppIcon"), made by
  # macOS's iconutil from the sizes the build draws anyway. An icon set names
  # each picture by its size in points and its scale.
  find_program(TESSAVIN_ICONUTIL iconutil REQUIRED)
  set(icons "${TESSAVIN_BUNDLE_CONTENTS}/Resources/icons")
  set(icns "${TESSAVIN_BUNDLE_CONTENTS}/Resources/AppIcon.icns")
  set(iconset "${CMAKE_BINARY_DIR}/apple/AppIcon.iconset")
  set(copies)
  foreach(pair "16x16;16" "16x16@2x;32" "32x32;32" "32x32@2x;64" "128x128;128"
               "128x128@2x;256" "256x256;256" "256x256@2x;512" "512x512;512")
    list(GET pair 0 name)
    list(GET pair 1 pixels)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy
         "${icons}/tessavin-browser-helper-${pixels}.png" "${iconset}/icon_${name}.png")
  endforeach()
  add_custom_command(OUTPUT "${icns}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${iconset}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${iconset}"
    ${copies}
    COMMAND "${TESSAVIN_ICONUTIL}" --convert icns --output "${icns}" "${iconset}"
    DEPENDS app_icon
    COMMENT "Making AppIcon.icns"
    VERBATIM)
  add_custom_target(app_icns ALL DEPENDS "${icns}")
  add_dependencies(helper app_icns)
  if(multi_config)
    add_dependencies(apple_bundle_resources app_icns)
  endif()

  # Qt's frameworks and plug-ins copied into the bundle for the window module
  # (which the program loads; macdeployqt cannot see that from the program),
  # with the module and the host rewritten to find them there. The release
  # script runs it once the build is done.
  # Qt's own variables are known only where it was found (app/): ask again.
  find_package(Qt6 REQUIRED COMPONENTS Core)
  find_program(TESSAVIN_MACDEPLOYQT macdeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
  if(TESSAVIN_MACDEPLOYQT)
    set(deployed helper window)
    set(also "-executable=$<TARGET_FILE:window>")
    if(TARGET pellorn_native_host)
      list(APPEND deployed pellorn_native_host)
      list(APPEND also "-executable=$<TARGET_FILE:pellorn_native_host>")
    endif()
    add_custom_target(macos_deploy
      COMMAND "${TESSAVIN_MACDEPLOYQT}" "$<TARGET_BUNDLE_DIR:helper>" ${also} -always-overwrite
      DEPENDS ${deployed}
      COMMENT "Deploying Qt into the bundle"
      VERBATIM)
  endif()
endif()
