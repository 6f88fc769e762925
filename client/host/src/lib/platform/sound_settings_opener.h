#pragma once
// Opens the system's sound settings (where ducking of other audio is set).

#include <optional>

namespace murmelo {

class SoundSettingsOpener {
 public:
  virtual ~SoundSettingsOpener() = default;
  // Nothing once the settings program was started, otherwise a numeric
  // failure code for the error text.
  virtual std::optional<int> openSoundSettings() = 0;
};

}  // namespace murmelo
