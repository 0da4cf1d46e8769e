# What an Apple build sets before the parts are defined.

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
