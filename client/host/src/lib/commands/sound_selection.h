#pragma once
// Which built-in sound a request names.

#include <QString>

#include <optional>
#include <span>

namespace murmelo {

enum class SoundSet { Soft, Minimal, Crystal };
enum class SoundKind { Join, Leave, Message, SessionLost };

// "minimal" and "crystal" pick their sets; every other text plays the soft set.
SoundSet soundSetNamed(const QString& name);
// Exactly "join", "leave", "message" or "session-lost"; anything else is no sound.
std::optional<SoundKind> soundKindNamed(const QString& name);

std::span<const unsigned char> builtInSound(SoundSet set, SoundKind kind);

}  // namespace murmelo
