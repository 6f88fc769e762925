/*
 * Tests how names from settings choose a built-in notification sound and how
 * prepareNotificationSound returns a scaled copy of it. Set names must match exactly, and any
 * other name falls back to Soft. An unknown or differently cased kind gives no sound at all. The
 * prepared result holds the whole WAV file with the offset and length of its sample data. Scaling
 * must leave the header and the built-in bytes unchanged.
 */
#include "commands/sound_selection.h"
#include "commands/notification_sound_command.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(SoundSelection, SetNamesMatchExactlyAndEverythingElseIsSoft) {
  const std::vector<std::pair<QString, SoundSet>> cases = {
      {"minimal", SoundSet::Minimal}, {"crystal", SoundSet::Crystal}, {"soft", SoundSet::Soft},
      {"", SoundSet::Soft},           {"Crystal", SoundSet::Soft},    {"MINIMAL", SoundSet::Soft},
      {"crystaL", SoundSet::Soft},    {" crystal", SoundSet::Soft},   {"glass", SoundSet::Soft},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(soundSetNamed(name), expected) << name.toStdString();
}

TEST(SoundSelection, KindNamesAreCaseSensitive) {
  const std::vector<std::pair<QString, std::optional<SoundKind>>> cases = {
      {"join", SoundKind::Join},
      {"leave", SoundKind::Leave},
      {"message", SoundKind::Message},
      {"session-lost", SoundKind::SessionLost},
      {"Join", std::nullopt},
      {"JOIN", std::nullopt},
      {"session_lost", std::nullopt},
      {"message ", std::nullopt},
      {"", std::nullopt},
      {"ring", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(soundKindNamed(name), expected) << name.toStdString();
}

TEST(SoundSelection, PreparedSoundIsTheSelectedFileScaledInAPrivateCopy) {
  const auto builtIn = builtInSound(SoundSet::Crystal, SoundKind::Join);
  // The bytes are copied before preparing, so the last check can tell whether scaling wrote into
  // the built-in data instead of a copy.
  const std::vector<unsigned char> before(builtIn.begin(), builtIn.end());

  auto sound = prepareNotificationSound("join", "crystal", 0.5);
  ASSERT_TRUE(sound);
  // 81188 bytes, with data at offset 44 and 81144 bytes long, match the crystal-join row of the
  // generated sound table.
  ASSERT_EQ(sound->file.size(), 81188u);
  EXPECT_EQ(sound->dataOffset, 44u);
  EXPECT_EQ(sound->dataLength, 81144u);
  EXPECT_TRUE(std::equal(sound->file.begin(), sound->file.begin() + 44, before.begin())) << "header untouched";

  int loudestBefore = 0, loudestAfter = 0;
  for (std::size_t i = 44; i + 1 < before.size(); i += 2) {
    const auto original = static_cast<std::int16_t>(before[i] | before[i + 1] << 8);
    const auto scaled = static_cast<std::int16_t>(sound->file[i] | sound->file[i + 1] << 8);
    loudestBefore = std::max(loudestBefore, std::abs(int(original)));
    loudestAfter = std::max(loudestAfter, std::abs(int(scaled)));
    // At gain 0.5, each scaled sample doubled must be within 1 of the original; for example 3
    // scales to 2, and |4 - 3| = 1.
    ASSERT_LE(std::abs(scaled * 2 - original), 1) << "sample " << (i - 44) / 2;
  }
  EXPECT_GT(loudestBefore, 0);
  EXPECT_NEAR(loudestAfter, loudestBefore / 2.0, 1.0);
  EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), before.begin())) << "the built-in sound was modified";
}

TEST(SoundSelection, SetCaseVariantsPlaySoftAndUnknownKindsPlayNothing) {
  const auto softJoin = builtInSound(SoundSet::Soft, SoundKind::Join);
  for (const char* set : {"Crystal", "MINIMAL", "", "anything"}) {
    // Any set name that is not an exact match still yields a sound: the Soft one, byte-identical
    // at volume 1.0.
    auto sound = prepareNotificationSound("join", set, 1.0);
    ASSERT_TRUE(sound) << set;
    EXPECT_TRUE(std::equal(sound->file.begin(), sound->file.end(), softJoin.begin(), softJoin.end())) << set;
  }
  for (const char* kind : {"Join", "LEAVE", "", "ring"})
    EXPECT_FALSE(prepareNotificationSound(kind, "crystal", 1.0)) << kind;
}

TEST(SoundSelection, OutOfRangeVolumesClampToSilenceAndFullLevel) {
  const auto original = builtInSound(SoundSet::Minimal, SoundKind::Message);
  auto silent = prepareNotificationSound("message", "minimal", -1);
  auto full = prepareNotificationSound("message", "minimal", 2);
  ASSERT_TRUE(silent && full);
  // Volume -1 is held to gain 0, so every byte after the 44-byte header is zero; volume 2 is held
  // to 1 and leaves the file identical.
  EXPECT_TRUE(std::all_of(silent->file.begin() + 44, silent->file.end(), [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(std::equal(full->file.begin(), full->file.end(), original.begin(), original.end()));
}

}  // namespace
}  // namespace murmelo
