# Tests that register a copy of the bundle need a folder that no other user
# may write to on the way up, since the connector refuses to register a host
# below such a folder. The build folder is one, unless the checkout itself
# lies below a shared folder such as /tmp; then the user's runtime folder
# is taken, or, for root, a folder in /run. Without either the tests that
# need the privacy skip and say so.
function(tessavin_private_tmp out)
  set(dir "${CMAKE_BINARY_DIR}")
  set(shared "")
  while(NOT dir STREQUAL "/" AND NOT dir STREQUAL "")
    execute_process(COMMAND find "${dir}" -maxdepth 0 -perm -0002
                    OUTPUT_VARIABLE hit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(hit)
      set(shared "${dir}")
      break()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  set(chosen "${CMAKE_BINARY_DIR}/private-tmp")
  if(shared)
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(SHA1 tag "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tag}" 0 12 tag)
    if(DEFINED ENV{XDG_RUNTIME_DIR} AND "$ENV{XDG_RUNTIME_DIR}" MATCHES "^/")
      set(chosen "$ENV{XDG_RUNTIME_DIR}/tessavin-private-tmp-${tag}")
    elseif(uid STREQUAL "0")
      set(chosen "/run/tessavin-private-tmp-${tag}")
    endif()
    message(STATUS "The build folder lies below ${shared}, which others may write; "
                   "tests register copies from ${chosen}")
  endif()
  set(${out} "${chosen}" PARENT_SCOPE)
endfunction()
