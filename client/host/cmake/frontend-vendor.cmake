# Copies the npm-installed noise-suppression package into the page's
# vendor/ folder (git-ignored) at build time, file by file and only when a
# file changed. Defines:
#   murmelo_frontend_vendor            target (part of ALL) doing the copy
#   MURMELO_FRONTEND_VENDOR_SOURCES    the package files, for DEPENDS lists

include_guard(GLOBAL)

get_filename_component(_murmelo_repo_dir "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(_murmelo_rnnoise_dist "${_murmelo_repo_dir}/node_modules/@sapphi-red/web-noise-suppressor/dist")
set(_murmelo_rnnoise_vendor "${_murmelo_repo_dir}/client/frontend/vendor/rnnoise")

if(NOT IS_DIRECTORY "${_murmelo_rnnoise_dist}")
  message(FATAL_ERROR
    "The page's npm packages are missing (${_murmelo_rnnoise_dist} not found).\n"
    "Run `npm ci` in ${_murmelo_repo_dir}, then configure again.")
endif()

file(GLOB_RECURSE _murmelo_rnnoise_files RELATIVE "${_murmelo_rnnoise_dist}"
     CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_murmelo_rnnoise_dist}/*")
if(NOT _murmelo_rnnoise_files)
  message(FATAL_ERROR "${_murmelo_rnnoise_dist} is empty. Run `npm ci` in ${_murmelo_repo_dir}.")
endif()

set(MURMELO_FRONTEND_VENDOR_SOURCES "")
set(_murmelo_vendor_outputs "")
foreach(_file IN LISTS _murmelo_rnnoise_files)
  set(_from "${_murmelo_rnnoise_dist}/${_file}")
  set(_to "${_murmelo_rnnoise_vendor}/${_file}")
  add_custom_command(
    OUTPUT "${_to}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_from}" "${_to}"
    # An unchanged copy keeps its old time; mark it done for this source.
    COMMAND "${CMAKE_COMMAND}" -E touch_nocreate "${_to}"
    DEPENDS "${_from}"
    VERBATIM)
  list(APPEND MURMELO_FRONTEND_VENDOR_SOURCES "${_from}")
  list(APPEND _murmelo_vendor_outputs "${_to}")
endforeach()

add_custom_target(murmelo_frontend_vendor ALL
  DEPENDS ${_murmelo_vendor_outputs}
  COMMENT "Copying the page's vendor packages")
