# A toolchain file that configures the tree under CMake's Darwin platform
# rules on a machine without Apple's tools, for scripts/portability: clang
# aims at macOS, no program is compiled or linked, and the libraries found
# are this machine's. Only the configure step means anything.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 22.0)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET arm64-apple-macos13.0)
set(CMAKE_CXX_COMPILER_TARGET arm64-apple-macos13.0)
set(CMAKE_OSX_DEPLOYMENT_TARGET 13.0)
# No SDK here to link against: the compiler checks build archives only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
# This machine's libraries stand in for Homebrew's.
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(multiarch)
  list(APPEND CMAKE_LIBRARY_PATH "/usr/lib/${multiarch}")
  list(APPEND CMAKE_PREFIX_PATH "/usr/lib/${multiarch}/cmake")
endif()
