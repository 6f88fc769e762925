# The update service: manifest, versions, minisign verification, package
# download and unpacking, the user-level install. Included from the host's
# CMakeLists; defines the static library murmelo_updates and its unit tests.

set(_mup_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(_mup_src "${_mup_root}/src/lib/updates")

find_package(Qt6 REQUIRED COMPONENTS Core Network)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MURMELO_SODIUM REQUIRED IMPORTED_TARGET libsodium)

add_library(murmelo_updates STATIC
  ${_mup_src}/semantic_version.cpp
  ${_mup_src}/rfc3339.cpp
  ${_mup_src}/update_manifest.cpp
  ${_mup_src}/update_policy.cpp
  ${_mup_src}/minisign.cpp
  ${_mup_src}/pending_update_slot.cpp
  ${_mup_src}/gzip_inflate.cpp
  ${_mup_src}/tar_extract.cpp
  ${_mup_src}/user_install.cpp
  ${_mup_src}/http_fetch.cpp
  ${_mup_src}/updater.cpp
  ${_mup_src}/update_commands.cpp)
target_include_directories(murmelo_updates PUBLIC ${_mup_root}/src/lib)
target_link_libraries(murmelo_updates PUBLIC Qt6::Core Qt6::Network murmelo_bridge
  PRIVATE PkgConfig::MURMELO_SODIUM ZLIB::ZLIB)

if(MURMELO_BUILD_TESTS AND GTest_FOUND)
  include(GoogleTest)
  set(_mup_tests "${_mup_root}/tests/unit/updates")
  add_executable(murmelo_updates_tests
    ${_mup_tests}/semantic_version_test.cpp
    ${_mup_tests}/update_manifest_test.cpp
    ${_mup_tests}/minisign_test.cpp
    ${_mup_tests}/pending_update_slot_test.cpp
    ${_mup_tests}/tar_extract_test.cpp
    ${_mup_tests}/user_install_test.cpp
    ${_mup_tests}/updater_test.cpp
    ${_mup_tests}/test_main.cpp)
  target_link_libraries(murmelo_updates_tests PRIVATE murmelo_updates Qt6::Network GTest::gtest)
  gtest_discover_tests(murmelo_updates_tests)
endif()
