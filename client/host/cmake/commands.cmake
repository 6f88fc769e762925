# The platform host commands (links, sound settings, message notifications,
# notification sounds) and the build-time generator of the built-in sounds.
# Included from the host's CMakeLists; defines the static library
# murmelo_host_commands and, with tests on, its unit and integration tests.

set(_mhc_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(_mhc_src "${_mhc_root}/src/lib")

find_package(Qt6 REQUIRED COMPONENTS Core DBus)
find_package(PkgConfig REQUIRED)
if(NOT WIN32)
  pkg_check_modules(MURMELO_PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
endif()

# --- built-in sounds, generated at build time ---------------------------------
add_executable(murmelo-sound-gen
  ${_mhc_root}/tools/sound-gen/main.cpp
  ${_mhc_root}/tools/sound-gen/chime.cpp
  ${_mhc_root}/tools/sound-gen/wave_file.cpp)

set(MURMELO_SOUND_DIR "${CMAKE_BINARY_DIR}/generated/notification-sounds")
set(_mhc_sound_files "")
foreach(_set soft minimal crystal)
  foreach(_kind join leave message session-lost)
    list(APPEND _mhc_sound_files "${MURMELO_SOUND_DIR}/${_set}-${_kind}.wav")
  endforeach()
endforeach()
add_custom_command(
  OUTPUT "${MURMELO_SOUND_DIR}/embedded_sounds.cpp" ${_mhc_sound_files}
  COMMAND murmelo-sound-gen "${MURMELO_SOUND_DIR}"
  DEPENDS murmelo-sound-gen
  COMMENT "Generating the notification sounds"
  VERBATIM)

# --- the library ----------------------------------------------------------------
add_library(murmelo_host_commands STATIC
  ${_mhc_src}/commands/platform_commands.cpp
  ${_mhc_src}/commands/external_url_command.cpp
  ${_mhc_src}/commands/sound_settings_command.cpp
  ${_mhc_src}/commands/message_notification_command.cpp
  ${_mhc_src}/commands/notification_sound_command.cpp
  ${_mhc_src}/commands/sound_selection.cpp
  ${_mhc_src}/commands/wave_chunks.cpp
  ${_mhc_src}/commands/sample_scaling.cpp
  "${MURMELO_SOUND_DIR}/embedded_sounds.cpp")
if(WIN32)
  target_sources(murmelo_host_commands PRIVATE
    ${_mhc_src}/platform/link_opener_windows.cpp
    ${_mhc_src}/platform/sound_settings_opener_windows.cpp
    ${_mhc_src}/platform/desktop_notifier_windows.cpp
    ${_mhc_src}/platform/sound_player_windows.cpp
    ${_mhc_src}/platform/platform_facilities_windows.cpp)
  target_link_libraries(murmelo_host_commands PRIVATE shell32 winmm windowsapp)
else()
  target_sources(murmelo_host_commands PRIVATE
    ${_mhc_src}/platform/link_opener_linux.cpp
    ${_mhc_src}/platform/sound_settings_opener_linux.cpp
    ${_mhc_src}/platform/desktop_notifier_linux.cpp
    ${_mhc_src}/platform/sound_player_pulse.cpp
    ${_mhc_src}/platform/platform_facilities_linux.cpp)
  find_package(Threads REQUIRED)
  target_link_libraries(murmelo_host_commands PRIVATE PkgConfig::MURMELO_PULSE_SIMPLE Threads::Threads)
endif()
target_include_directories(murmelo_host_commands PUBLIC ${_mhc_src})
target_link_libraries(murmelo_host_commands PUBLIC Qt6::Core Qt6::DBus)

# --- tests ----------------------------------------------------------------------
if(MURMELO_BUILD_TESTS AND GTest_FOUND)
  include(GoogleTest)
  set(_mhc_tests "${_mhc_root}/tests")
  add_executable(murmelo_host_commands_tests
    ${_mhc_tests}/unit/commands/external_url_test.cpp
    ${_mhc_tests}/unit/commands/sound_selection_test.cpp
    ${_mhc_tests}/unit/commands/sample_scaling_test.cpp
    ${_mhc_tests}/unit/commands/wave_chunks_test.cpp
    ${_mhc_tests}/unit/commands/generated_sounds_test.cpp
    ${_mhc_tests}/unit/commands/command_outcomes_test.cpp)
  target_compile_definitions(murmelo_host_commands_tests PRIVATE MURMELO_SOUND_DIR="${MURMELO_SOUND_DIR}")
  target_link_libraries(murmelo_host_commands_tests PRIVATE murmelo_host_commands murmelo_bridge GTest::gtest_main)
  gtest_discover_tests(murmelo_host_commands_tests)

  if(NOT WIN32)
    # Small programs the integration tests drive: the commands themselves, and
    # a stand-in notification service for a private session bus.
    set(_mhc_test_bin "${CMAKE_BINARY_DIR}/client/host/test-bin")
    add_executable(murmelo-host-command-driver ${_mhc_tests}/integration/host_command_driver.cpp)
    target_link_libraries(murmelo-host-command-driver PRIVATE murmelo_host_commands)
    add_executable(murmelo-notification-capture ${_mhc_tests}/integration/notification_capture.cpp)
    target_link_libraries(murmelo-notification-capture PRIVATE Qt6::Core Qt6::DBus)
    set_target_properties(murmelo-host-command-driver murmelo-notification-capture PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY "${_mhc_test_bin}")
    set_target_properties(murmelo-notification-capture PROPERTIES AUTOMOC ON)

    find_program(MURMELO_NODE node)
    if(MURMELO_NODE)
      foreach(_suite link-opener notifications notification-sounds)
        add_test(NAME host_commands_integration_${_suite}
          COMMAND ${MURMELO_NODE} --test ${_mhc_tests}/integration/${_suite}.integration.mjs)
        set_tests_properties(host_commands_integration_${_suite} PROPERTIES
          ENVIRONMENT "MURMELO_HOST_TEST_BIN=${_mhc_test_bin}"
          TIMEOUT 120)
      endforeach()
    endif()
  endif()
endif()
