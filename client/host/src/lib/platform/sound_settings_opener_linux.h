#pragma once
// Opens the first sound settings program found on this desktop.

#include "platform/sound_settings_opener.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace murmelo {

struct SettingsProgram {
  QString program;
  QStringList arguments;
};

class ProgramSoundSettingsOpener final : public SoundSettingsOpener {
 public:
  // The default list covers the PulseAudio mixer and the GNOME and KDE panels.
  ProgramSoundSettingsOpener();
  explicit ProgramSoundSettingsOpener(std::vector<SettingsProgram> candidates);
  std::optional<int> openSoundSettings() override;

  static std::vector<SettingsProgram> defaultCandidates();

 private:
  std::vector<SettingsProgram> candidates_;
};

}  // namespace murmelo
