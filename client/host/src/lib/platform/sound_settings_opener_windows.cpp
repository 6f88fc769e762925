#include "platform/windows_facilities.h"

// windows.h goes first: the other Windows headers need its types.
#include <windows.h>

#include <shellapi.h>

namespace murmelo {

namespace {

class ControlPanelSoundSettingsOpener final : public SoundSettingsOpener {
 public:
  std::optional<int> openSoundSettings() override {
    // The Sound panel on its fourth tab, Communications.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"control.exe", L"mmsys.cpl,,3", nullptr, SW_SHOWNORMAL));
    if (result > 32) return std::nullopt;
    return static_cast<int>(result);
  }
};

}  // namespace

std::shared_ptr<SoundSettingsOpener> makeControlPanelSoundSettingsOpener() {
  return std::make_shared<ControlPanelSoundSettingsOpener>();
}

}  // namespace murmelo
