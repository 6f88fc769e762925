# The global-shortcut facility: shortcut texts, the matching of observed keys,
# the platform's key watcher and the bridge commands. Included from the host's
# CMakeLists; defines the static library murmelo_global_shortcuts and its tests.

set(_mgs_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(_mgs_src "${_mgs_root}/src/lib")

find_package(Qt6 REQUIRED COMPONENTS Core Gui)

add_library(murmelo_global_shortcuts STATIC
  ${_mgs_src}/shortcuts/accelerator.cpp
  ${_mgs_src}/shortcuts/shortcut_matcher.cpp
  ${_mgs_src}/shortcuts/global_shortcuts.cpp
  ${_mgs_src}/shortcuts/key_watcher.cpp
  ${_mgs_src}/commands/global_shortcut_commands.cpp)
if(WIN32)
  target_sources(murmelo_global_shortcuts PRIVATE ${_mgs_src}/shortcuts/key_watcher_windows.cpp)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MURMELO_XCB_INPUT REQUIRED IMPORTED_TARGET xcb xcb-xinput)
  target_sources(murmelo_global_shortcuts PRIVATE
    ${_mgs_src}/shortcuts/key_watcher_linux.cpp
    ${_mgs_src}/shortcuts/key_watcher_x11.cpp
    ${_mgs_src}/shortcuts/x11_key_names.cpp)
  target_link_libraries(murmelo_global_shortcuts PRIVATE PkgConfig::MURMELO_XCB_INPUT)
endif()
target_include_directories(murmelo_global_shortcuts PUBLIC ${_mgs_src})
target_link_libraries(murmelo_global_shortcuts PUBLIC Qt6::Core Qt6::Gui)
set_target_properties(murmelo_global_shortcuts PROPERTIES AUTOMOC ON)

if(MURMELO_BUILD_TESTS AND GTest_FOUND)
  include(GoogleTest)
  set(_mgs_tests "${_mgs_root}/tests/unit/shortcuts")
  add_executable(murmelo_global_shortcuts_tests
    ${_mgs_tests}/accelerator_test.cpp
    ${_mgs_tests}/shortcut_matcher_test.cpp
    ${_mgs_tests}/global_shortcuts_test.cpp)
  if(NOT WIN32)
    target_sources(murmelo_global_shortcuts_tests PRIVATE ${_mgs_tests}/x11_key_names_test.cpp)
  endif()
  target_link_libraries(murmelo_global_shortcuts_tests PRIVATE murmelo_global_shortcuts murmelo_bridge GTest::gtest_main)
  gtest_discover_tests(murmelo_global_shortcuts_tests)
endif()
