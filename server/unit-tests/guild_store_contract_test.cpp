// The promises of the GuildStore interface, run against every backend (store_backends.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store_backends.h"

using namespace murmelo;
using namespace murmelo::store_testing;

namespace {

constexpr MembershipLimits kRoomy{.guildsPerUser = 100, .membersPerGuild = 1000};

std::vector<int64_t> sorted(std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class GuildStoreContract : public StoreWithPeopleTest {
 protected:
  GuildStore& guilds() { return *chat.guilds; }

  int64_t guild(int64_t ownerId, const std::string& name = "Гильдия", int64_t now = 10) {
    NewGuild g{
        .name = name, .ownerId = ownerId, .now = now, .defaultChannels = {{"общий", "text"}, {"Голосовой", "voice"}}};
    int64_t id = 0;
    EXPECT_EQ(guilds().createGuild(g, 5, id), CreateGuildOutcome::Created);
    return id;
  }

  // Brings the user in through a fresh unlimited link.
  void join(int64_t guildId, int64_t userId, int64_t now = 20) {
    const std::string code = "join-" + std::to_string(guildId) + "-" + std::to_string(userId);
    guilds().addInviteLink(InviteLinkRow{.code = code, .guildId = guildId, .creatorId = anna, .createdAt = now});
    EXPECT_EQ(guilds().joinByLink(code, userId, kRoomy, now, now * 1000), JoinOutcome::Joined);
  }

  std::vector<ChannelRow> channelsOf(int64_t viewerId, int64_t guildId) {
    std::vector<ChannelRow> channels;
    for (const ChannelRow& c : guilds().overviewFor(viewerId).channels) {
      if (c.guildId == guildId) channels.push_back(c);
    }
    return channels;
  }
};

TEST_P(GuildStoreContract, AGuildStartsWithItsOwnerAndChannelsAndEndsWithEverythingInIt) {
  NewGuild first{
      .name = "Первая", .ownerId = anna, .now = 10, .defaultChannels = {{"общий", "text"}, {"Голосовой", "voice"}}};
  int64_t id = 0;
  ASSERT_EQ(guilds().createGuild(first, 2, id), CreateGuildOutcome::Created);
  const GuildRow row = *guilds().guildById(id);
  EXPECT_EQ(row.name, "Первая");
  EXPECT_EQ(row.icon, "");
  EXPECT_EQ(row.ownerId, anna);
  EXPECT_EQ(row.ownerNickname, "Ник anna");
  EXPECT_EQ(row.textChannelLimit, 20);
  EXPECT_EQ(row.voiceChannelLimit, 20);
  EXPECT_EQ(guilds().memberRole(id, anna), GuildRole::Owner);
  EXPECT_EQ(guilds().memberIds(id), std::vector<int64_t>{anna});
  const std::vector<ChannelRow> channels = channelsOf(anna, id);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].name, "общий");
  EXPECT_EQ(channels[0].kind, "text");
  EXPECT_EQ(channels[1].name, "Голосовой");
  EXPECT_EQ(channels[1].kind, "voice");
  EXPECT_FALSE(channels[1].isProtected);

  int64_t second = 0;
  ASSERT_EQ(guilds().createGuild(first, 2, second), CreateGuildOutcome::Created);
  int64_t third = 0;
  EXPECT_EQ(guilds().createGuild(first, 2, third), CreateGuildOutcome::OwnedLimitReached);
  EXPECT_EQ(guilds().overviewFor(anna).ownedCount, 2);

  join(id, boris);
  EXPECT_TRUE(guilds().deleteGuild(id));
  EXPECT_FALSE(guilds().deleteGuild(id));
  EXPECT_FALSE(guilds().guildById(id).has_value());
  EXPECT_FALSE(guilds().memberRole(id, boris).has_value());
  EXPECT_FALSE(guilds().channelById(channels[0].id).has_value());
  EXPECT_TRUE(guilds().overviewFor(boris).guilds.empty());
  // The quota counts guilds that exist.
  EXPECT_EQ(guilds().createGuild(first, 2, third), CreateGuildOutcome::Created);
}

TEST_P(GuildStoreContract, MembersShareGuildsAndLeaveThemButTheOwnerStays) {
  const int64_t dima = user("dima", "444444");
  const int64_t g = guild(anna);
  const int64_t h = guild(clara);
  join(g, boris);
  join(h, boris);
  join(h, anna);
  EXPECT_EQ(guilds().memberRole(g, boris), GuildRole::Member);
  EXPECT_EQ(sorted(guilds().memberIds(h)), sorted({anna, boris, clara}));
  EXPECT_TRUE(guilds().shareGuild(boris, clara));
  EXPECT_TRUE(guilds().shareGuild(clara, boris));
  EXPECT_FALSE(guilds().shareGuild(dima, anna));
  // Anna is in both of Boris's guilds and counts once; Boris is not his own co-member.
  EXPECT_EQ(sorted(guilds().coMemberIds(boris)), sorted({anna, clara}));
  EXPECT_TRUE(guilds().coMemberIds(dima).empty());

  EXPECT_FALSE(guilds().removeMember(g, anna));
  EXPECT_EQ(guilds().memberRole(g, anna), GuildRole::Owner);
  EXPECT_TRUE(guilds().removeMember(h, boris));
  EXPECT_FALSE(guilds().removeMember(h, boris));
  EXPECT_FALSE(guilds().shareGuild(boris, clara));
  EXPECT_EQ(guilds().coMemberIds(boris), std::vector<int64_t>{anna});
}

TEST_P(GuildStoreContract, OverviewHoldsAUsersGuildsInJoiningOrderWithOwnersFirst) {
  store->updateProfile(boris, ProfileFields{"Борис", "data:image/png;base64,AAAA", "", "playing", "шахматы"});
  const int64_t own = guild(anna, "Своя", 10);
  const int64_t joined = guild(boris, "Чужая", 5);
  join(joined, clara, 15);
  join(joined, anna, 30);
  const int64_t invitedTo = guild(clara, "Зовущая", 40);
  ASSERT_EQ(guilds().createInvite(invitedTo, clara, anna, 41), InviteOutcome::Created);

  const GuildOverview overview = guilds().overviewFor(anna);
  ASSERT_EQ(overview.guilds.size(), 2u);
  EXPECT_EQ(overview.guilds[0].guild.id, own);
  EXPECT_EQ(overview.guilds[0].myRole, GuildRole::Owner);
  EXPECT_EQ(overview.guilds[1].guild.id, joined);
  EXPECT_EQ(overview.guilds[1].guild.ownerNickname, "Борис");
  EXPECT_EQ(overview.guilds[1].myRole, GuildRole::Member);
  EXPECT_EQ(overview.ownedCount, 1);
  EXPECT_EQ(overview.channels.size(), 4u);

  std::vector<MemberRow> members;
  for (const MemberRow& m : overview.members) {
    if (m.guildId == joined) members.push_back(m);
  }
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].userId, boris);
  EXPECT_EQ(members[0].role, GuildRole::Owner);
  EXPECT_EQ(members[0].nickname, "Борис");
  EXPECT_EQ(members[0].avatar, "data:image/png;base64,AAAA");
  EXPECT_EQ(members[0].friendCode, "222222");
  EXPECT_EQ(members[0].activityType, "playing");
  EXPECT_EQ(members[0].activityText, "шахматы");
  EXPECT_EQ(members[1].userId, clara);
  EXPECT_EQ(members[2].userId, anna);

  ASSERT_EQ(overview.invites.size(), 1u);
  EXPECT_EQ(overview.invites[0].guildId, invitedTo);
  EXPECT_EQ(overview.invites[0].guildName, "Зовущая");
  EXPECT_EQ(overview.invites[0].inviterNickname, "Ник clara");
  EXPECT_EQ(overview.invites[0].inviteeId, anna);
}

TEST_P(GuildStoreContract, ChannelsCountAgainstTheLimitOfTheirKindAndKeepTheirPassword) {
  const int64_t g = guild(anna);
  int64_t text = 0;
  ASSERT_EQ(guilds().createChannel(NewChannel{g, "второй", "text", "", 11}, 2, text), CreateChannelOutcome::Created);
  int64_t refused = 0;
  EXPECT_EQ(guilds().createChannel(NewChannel{g, "третий", "text", "", 12}, 2, refused),
            CreateChannelOutcome::LimitReached);
  int64_t voice = 0;
  ASSERT_EQ(guilds().createChannel(NewChannel{g, "тайный", "voice", "hash-of-password", 13}, 2, voice),
            CreateChannelOutcome::Created);

  const ChannelRow row = *guilds().channelById(voice);
  EXPECT_EQ(row.guildId, g);
  EXPECT_EQ(row.name, "тайный");
  EXPECT_EQ(row.kind, "voice");
  EXPECT_TRUE(row.isProtected);
  EXPECT_EQ(guilds().channelPasswordHash(voice), "hash-of-password");
  EXPECT_EQ(guilds().channelPasswordHash(text), "");
  EXPECT_EQ(guilds().channelPasswordHash(voice + 1000), "");
  // New channels go to the end of the display order.
  const std::vector<ChannelRow> channels = channelsOf(anna, g);
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_EQ(channels[2].id, text);
  EXPECT_EQ(channels[3].id, voice);

  EXPECT_TRUE(guilds().deleteChannel(text));
  EXPECT_FALSE(guilds().deleteChannel(text));
  EXPECT_FALSE(guilds().channelById(text).has_value());
  ASSERT_TRUE(guilds().deleteGuild(g));
  EXPECT_EQ(guilds().createChannel(NewChannel{g, "поздний", "text", "", 14}, 2, refused),
            CreateChannelOutcome::GuildGone);
}

TEST_P(GuildStoreContract, APersonalInvitationIsAnsweredByTheInviteeAndWaitsWhileThereIsNoRoom) {
  const int64_t g = guild(anna);
  ASSERT_EQ(guilds().createInvite(g, anna, boris, 20), InviteOutcome::Created);
  EXPECT_EQ(guilds().createInvite(g, anna, boris, 21), InviteOutcome::AlreadyInvited);
  EXPECT_EQ(guilds().createInvite(g, boris, anna, 21), InviteOutcome::AlreadyMember);
  EXPECT_EQ(guilds().createInvite(g + 1000, anna, boris, 21), InviteOutcome::GuildGone);
  const int64_t invite = guilds().overviewFor(boris).invites.at(0).id;
  const GuildInviteRow row = *guilds().inviteById(invite);
  EXPECT_EQ(row.guildId, g);
  EXPECT_EQ(row.inviterId, anna);
  EXPECT_EQ(row.inviteeId, boris);

  EXPECT_EQ(guilds().answerInvite(invite, clara, true, kRoomy, 22), JoinOutcome::NotFound);
  EXPECT_EQ(guilds().answerInvite(invite, boris, true, MembershipLimits{0, 1000}, 22), JoinOutcome::UserGuildLimit);
  EXPECT_EQ(guilds().answerInvite(invite, boris, true, MembershipLimits{100, 1}, 22), JoinOutcome::GuildFull);
  ASSERT_TRUE(guilds().inviteById(invite).has_value());
  EXPECT_EQ(guilds().answerInvite(invite, boris, true, kRoomy, 23), JoinOutcome::Joined);
  EXPECT_EQ(guilds().memberRole(g, boris), GuildRole::Member);
  EXPECT_FALSE(guilds().inviteById(invite).has_value());
  EXPECT_EQ(guilds().answerInvite(invite, boris, true, kRoomy, 24), JoinOutcome::NotFound);

  ASSERT_EQ(guilds().createInvite(g, anna, clara, 25), InviteOutcome::Created);
  const int64_t declined = guilds().overviewFor(clara).invites.at(0).id;
  EXPECT_EQ(guilds().answerInvite(declined, clara, false, kRoomy, 26), JoinOutcome::Declined);
  EXPECT_FALSE(guilds().inviteById(declined).has_value());
  EXPECT_FALSE(guilds().memberRole(g, clara).has_value());
}

TEST_P(GuildStoreContract, AnInviteLinkCountsItsUsesAndStopsWhenRevokedExpiredOrUsedUp) {
  const int64_t dima = user("dima", "444444");
  const int64_t g = guild(anna);
  const int64_t other = guild(boris);
  const auto link = [&](const std::string& code, int64_t maxUses, int64_t expiresAtMs) {
    guilds().addInviteLink(InviteLinkRow{.code = code,
                                         .guildId = g,
                                         .creatorId = anna,
                                         .maxUses = maxUses,
                                         .expiresAtMs = expiresAtMs,
                                         .createdAt = 30});
  };
  link("once", 1, 0);
  link("until", 0, 1000);
  link("open", 0, 0);
  link("revoked", 0, 0);

  std::vector<std::string> codes;
  for (const InviteLinkRow& row : guilds().inviteLinks(g)) codes.push_back(row.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"revoked", "open", "until", "once"}));
  EXPECT_TRUE(guilds().inviteLinks(other).empty());
  EXPECT_EQ(guilds().countActiveInviteLinks(g, 500), 4);
  EXPECT_FALSE(guilds().revokeInviteLink(other, "revoked"));
  EXPECT_TRUE(guilds().revokeInviteLink(g, "revoked"));
  EXPECT_TRUE(guilds().inviteLinkByCode("revoked")->revoked);
  EXPECT_EQ(guilds().countActiveInviteLinks(g, 500), 3);
  EXPECT_EQ(guilds().countActiveInviteLinks(g, 1500), 2);

  EXPECT_EQ(guilds().joinByLink("missing", boris, kRoomy, 40, 500), JoinOutcome::NotFound);
  EXPECT_EQ(guilds().joinByLink("revoked", boris, kRoomy, 40, 500), JoinOutcome::Inactive);
  EXPECT_EQ(guilds().joinByLink("until", boris, kRoomy, 40, 1500), JoinOutcome::Inactive);
  EXPECT_EQ(guilds().joinByLink("once", boris, kRoomy, 40, 500), JoinOutcome::Joined);
  EXPECT_EQ(guilds().inviteLinkByCode("once")->uses, 1);
  EXPECT_EQ(guilds().joinByLink("once", clara, kRoomy, 41, 500), JoinOutcome::Inactive);
  EXPECT_EQ(guilds().countActiveInviteLinks(g, 500), 2);

  // Refused joins do not count a use.
  EXPECT_EQ(guilds().joinByLink("open", boris, kRoomy, 42, 500), JoinOutcome::AlreadyMember);
  EXPECT_EQ(guilds().joinByLink("open", dima, MembershipLimits{0, 1000}, 42, 500), JoinOutcome::UserGuildLimit);
  EXPECT_EQ(guilds().joinByLink("open", dima, MembershipLimits{100, 2}, 42, 500), JoinOutcome::GuildFull);
  EXPECT_EQ(guilds().inviteLinkByCode("open")->uses, 0);

  // Joining by link answers a personal invitation to the same guild.
  ASSERT_EQ(guilds().createInvite(g, anna, clara, 43), InviteOutcome::Created);
  const int64_t invite = guilds().overviewFor(clara).invites.at(0).id;
  EXPECT_EQ(guilds().joinByLink("open", clara, kRoomy, 44, 500), JoinOutcome::Joined);
  EXPECT_FALSE(guilds().inviteById(invite).has_value());
  EXPECT_EQ(guilds().inviteLinkByCode("open")->uses, 1);
  EXPECT_FALSE(guilds().inviteLinkByCode("missing").has_value());
}

INSTANTIATE_TEST_SUITE_P(AllStores, GuildStoreContract, testing::ValuesIn(fullBackends()), backendName);

}  // namespace
