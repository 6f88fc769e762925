/*
 * Turns a sound request into a private buffer. The kind picks one of four sounds and an unknown
 * set name falls back to soft. The built-in bytes are copied, the wave data is located, and its
 * samples are scaled by the volume held to 0..1 before the player takes ownership.
 */
#include "commands/notification_sound_command.h"

#include "commands/sample_scaling.h"
#include "commands/sound_selection.h"
#include "commands/wave_chunks.h"

namespace murmelo {

std::unique_ptr<PlayableSound> prepareNotificationSound(const QString& kind, const QString& soundSet, double volume) {
  const auto selectedKind = soundKindNamed(kind);
  if (!selectedKind) return nullptr;
  const auto builtIn = builtInSound(soundSetNamed(soundSet), *selectedKind);

  // Each request scales its own copy, so sounds at different volumes never meet.
  auto sound = std::make_unique<PlayableSound>();
  sound->file.assign(builtIn.begin(), builtIn.end());
  const auto data = findWaveData(sound->file);
  // Without a data chunk there is nothing to scale or play.
  if (!data) return nullptr;
  sound->dataOffset = data->offset;
  sound->dataLength = data->length;
  // A volume of 0.5 halves each sample; 2.0 is held to 1 and leaves the samples unchanged; a
  // negative volume silences them.
  scaleSamples(sound->file.data() + data->offset, data->length, clampedGain(volume));
  return sound;
}

HostCommand playNotificationSoundCommand(std::shared_ptr<SoundPlayer> player) {
  return {
      QStringLiteral("play_notification_sound"),
      {{QStringLiteral("kind"), ArgType::String},
       {QStringLiteral("soundSet"), ArgType::String},
       {QStringLiteral("volume"), ArgType::Number}},
      false,
      [player](const CommandContext& context) {
        auto sound = prepareNotificationSound(context.args.value(QStringLiteral("kind")).toString(),
                                              context.args.value(QStringLiteral("soundSet")).toString(),
                                              context.args.value(QStringLiteral("volume")).toDouble());
        // An unknown kind or unreadable wave data plays nothing, yet the page still receives
        // success.
        if (sound) player->playDetached(std::move(sound));
        return CommandOutcome::success();
      },
  };
}

}  // namespace murmelo
