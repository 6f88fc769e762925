# The page's assets, packed into the binary at build time.
#
#   murmelo_add_asset_table(<target> FRONTEND_DIR <dir>
#                           [CONFIG_JS_FROM_SETTINGS ON|OFF] [DEPENDS <targets or files>...])
#
# Creates the STATIC library <target>: the table generated from <dir> plus the
# code that serves it (murmelo::assets, see src/lib/assets/asset_scheme.h).
# Link exactly one such table into a binary. With CONFIG_JS_FROM_SETTINGS ON,
# /config.js is generated from MURMELO_SERVER_URL and
# MURMELO_SERVER_KEY_EFFECTIVE instead of the folder's own file. The table is
# regenerated when any file of the folder changes.

include_guard(GLOBAL)

find_package(Qt6 REQUIRED COMPONENTS Core WebEngineCore)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MURMELO_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

get_filename_component(_murmelo_host_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_murmelo_packer_dir "${_murmelo_host_dir}/tools/asset-packer")
set(_murmelo_assets_src "${_murmelo_host_dir}/src/lib/assets")

# The packer: its logic as a library (unit-tested) and the command.
add_library(murmelo_asset_packer_lib STATIC
  "${_murmelo_packer_dir}/brotli_compress.cpp"
  "${_murmelo_packer_dir}/config_js.cpp"
  "${_murmelo_packer_dir}/frontend_walk.cpp"
  "${_murmelo_packer_dir}/inline_scripts.cpp"
  "${_murmelo_packer_dir}/perfect_hash.cpp"
  "${_murmelo_packer_dir}/table_source_writer.cpp")
target_include_directories(murmelo_asset_packer_lib PUBLIC "${_murmelo_packer_dir}" "${_murmelo_host_dir}/src/lib")
target_link_libraries(murmelo_asset_packer_lib PUBLIC Qt6::Core PkgConfig::MURMELO_BROTLI)

add_executable(murmelo-asset-packer "${_murmelo_packer_dir}/main.cpp")
target_link_libraries(murmelo-asset-packer PRIVATE murmelo_asset_packer_lib)

# The serving code, compiled once and put into every table's library: it
# calls linkedAssetTable(), so both must sit in one archive for the linker.
# murmelo_asset_serving carries only the headers and libraries (link it for
# those); the code itself comes with the table.
add_library(murmelo_asset_serving INTERFACE)
target_include_directories(murmelo_asset_serving INTERFACE "${_murmelo_host_dir}/src/lib")
target_link_libraries(murmelo_asset_serving INTERFACE Qt6::Core Qt6::WebEngineCore PkgConfig::MURMELO_BROTLI)

add_library(murmelo_asset_serving_objects OBJECT
  "${_murmelo_assets_src}/asset_decompress.cpp"
  "${_murmelo_assets_src}/asset_resolver.cpp"
  "${_murmelo_assets_src}/asset_scheme.cpp"
  "${_murmelo_assets_src}/asset_table.cpp"
  "${_murmelo_assets_src}/content_type.cpp"
  "${_murmelo_assets_src}/security_policy.cpp"
  "${_murmelo_assets_src}/asset_scheme.h")
target_link_libraries(murmelo_asset_serving_objects PUBLIC murmelo_asset_serving)
set_target_properties(murmelo_asset_serving_objects PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)

function(murmelo_add_asset_table target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FRONTEND_DIR;CONFIG_JS_FROM_SETTINGS" "DEPENDS")
  if(NOT ARG_FRONTEND_DIR)
    message(FATAL_ERROR "murmelo_add_asset_table(${target}): FRONTEND_DIR is required")
  endif()
  get_filename_component(frontend "${ARG_FRONTEND_DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${frontend}")
    message(FATAL_ERROR "murmelo_add_asset_table(${target}): no folder ${frontend}")
  endif()

  set(work_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(output "${work_dir}/asset_table.cpp")
  set(packer_args --frontend "${frontend}" --output "${output}")
  set(setting_files "")
  if(ARG_CONFIG_JS_FROM_SETTINGS)
    # The settings go to files that only the packer reads: a value on a
    # command line would show up in verbose build logs.
    set(MURMELO_PACKAGED_URL "${MURMELO_SERVER_URL}")
    set(MURMELO_PACKAGED_KEY "${MURMELO_SERVER_KEY_EFFECTIVE}")
    file(CONFIGURE OUTPUT "${work_dir}/settings/server-url" CONTENT "@MURMELO_PACKAGED_URL@" @ONLY)
    file(CONFIGURE OUTPUT "${work_dir}/settings/server-key" CONTENT "@MURMELO_PACKAGED_KEY@" @ONLY)
    file(CHMOD "${work_dir}/settings/server-key" PERMISSIONS OWNER_READ OWNER_WRITE)
    set(setting_files "${work_dir}/settings/server-url" "${work_dir}/settings/server-key")
    list(APPEND packer_args --server-url-file "${work_dir}/settings/server-url"
                            --server-key-file "${work_dir}/settings/server-key")
  endif()

  # Re-globbed at every build, so added and removed files regenerate too.
  # The same files the packer takes: no dotfiles, nothing under tests/.
  file(GLOB_RECURSE globbed RELATIVE "${frontend}" CONFIGURE_DEPENDS LIST_DIRECTORIES false "${frontend}/*")
  list(FILTER globbed EXCLUDE REGEX "(^|/)(tests/|\\.)")
  list(TRANSFORM globbed PREPEND "${frontend}/" OUTPUT_VARIABLE frontend_files)
  # A removed file leaves no newer dependency behind; the listing, rewritten
  # only when it changes, makes the removal visible.
  string(JOIN "\n" listing ${globbed})
  file(CONFIGURE OUTPUT "${work_dir}/frontend-files.txt" CONTENT "@listing@" @ONLY)

  add_custom_command(
    OUTPUT "${output}"
    COMMAND murmelo-asset-packer ${packer_args}
    DEPENDS murmelo-asset-packer ${frontend_files} "${work_dir}/frontend-files.txt" ${setting_files} ${ARG_DEPENDS}
    COMMENT "Packing page assets for ${target}"
    VERBATIM)

  add_library(${target} STATIC "${output}" $<TARGET_OBJECTS:murmelo_asset_serving_objects>)
  target_link_libraries(${target} PUBLIC murmelo_asset_serving)
endfunction()
