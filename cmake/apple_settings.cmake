# What an Apple build sets before the parts are defined.

# A toolchain file may set no deployment target: the compiler would then
# aim at its SDK's own macOS, and LSMinimumSystemVersion would be empty.
# The compile lines are written after this, so the default still reaches
# them.
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
  set(CMAKE_OSX_DEPLOYMENT_TARGET "${TESSAVIN_OLDEST_MACOS}")
endif()

# Info.plist keys that only macOS reads. They go after the last common key,
# so the property list of other systems keeps its bytes.
set(TESSAVIN_MINIMUM_MACOS "${CMAKE_OSX_DEPLOYMENT_TARGET}")
string(CONCAT TESSAVIN_APPLE_PLIST_KEYS
  "\n\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>"
  "\n\t<key>CFBundleDevelopmentRegion</key>\n\t<string>en</string>"
  "\n\t<key>NSHighResolutionCapable</key>\n\t<true/>"
  "\n\t<key>NSPrincipalClass</key>\n\t<string>NSApplication</string>"
  "\n\t<key>LSApplicationCategoryType</key>\n\t<string>public.app-category.utilities</string>")

# The bundle carries libcrypto inside the host rather than beside it
# (utf8proc likewise, see tessavin_static_runtime; expat is macOS's own).
set(OPENSSL_USE_STATIC_LIBS TRUE)
