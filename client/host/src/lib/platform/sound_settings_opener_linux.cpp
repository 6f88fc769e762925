/*
 * Opens a sound settings program by trying a list of candidate programs in order and launching the
 * first one that starts detached. The list comes from the defaults or from the caller, and each
 * entry is a program with its arguments.
 */
#include "platform/sound_settings_opener_linux.h"

#include "platform/link_opener_linux.h"

#include <QProcess>
#include <QStandardPaths>

namespace murmelo {

ProgramSoundSettingsOpener::ProgramSoundSettingsOpener() : candidates_(defaultCandidates()) {}

ProgramSoundSettingsOpener::ProgramSoundSettingsOpener(std::vector<SettingsProgram> candidates)
    : candidates_(std::move(candidates)) {}

std::vector<SettingsProgram> ProgramSoundSettingsOpener::defaultCandidates() {
  return {
      {QStringLiteral("pavucontrol"), {}},
      {QStringLiteral("pavucontrol-qt"), {}},
      {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
      {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
  };
}

// A program containing '/' is used as a path as given; any other program is looked up with
// findExecutable, and one that is not found is skipped. Nullopt means a program started;
// kOpenerNotStarted means none did. For example, with pavucontrol missing, pavucontrol-qt is tried
// next.
std::optional<int> ProgramSoundSettingsOpener::openSoundSettings() {
  for (const auto& candidate : candidates_) {
    const QString path =
        candidate.program.contains(u'/') ? candidate.program : QStandardPaths::findExecutable(candidate.program);
    if (path.isEmpty()) continue;
    if (QProcess::startDetached(path, candidate.arguments)) return std::nullopt;
  }
  return kOpenerNotStarted;
}

}  // namespace murmelo
