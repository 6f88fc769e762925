/*
 * Maps the page's sound names onto enums and back to the names the embedded table uses. An unknown
 * set falls back to soft, while an unknown kind is reported as nothing.
 */
#include "commands/sound_selection.h"

#include "commands/embedded_sounds.h"

namespace murmelo {

SoundSet soundSetNamed(const QString& name) {
  if (name == QLatin1String("minimal")) return SoundSet::Minimal;
  if (name == QLatin1String("crystal")) return SoundSet::Crystal;
  // Any name other than the two above selects the soft set.
  return SoundSet::Soft;
}

std::optional<SoundKind> soundKindNamed(const QString& name) {
  if (name == QLatin1String("join")) return SoundKind::Join;
  if (name == QLatin1String("leave")) return SoundKind::Leave;
  if (name == QLatin1String("message")) return SoundKind::Message;
  if (name == QLatin1String("session-lost")) return SoundKind::SessionLost;
  return std::nullopt;
}

std::span<const unsigned char> builtInSound(SoundSet set, SoundKind kind) {
  // Turns the enums back into the exact names embeddedNotificationSound expects: Minimal becomes
  // "minimal", and any kind not matched earlier becomes "session-lost".
  const std::string_view setName = set == SoundSet::Minimal ? "minimal" : set == SoundSet::Crystal ? "crystal" : "soft";
  const std::string_view kindName = kind == SoundKind::Join      ? "join"
                                    : kind == SoundKind::Leave   ? "leave"
                                    : kind == SoundKind::Message ? "message"
                                                                 : "session-lost";
  return embeddedNotificationSound(setName, kindName);
}

}  // namespace murmelo
