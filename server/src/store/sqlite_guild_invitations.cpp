// SqliteGuildStore: personal invitations and invite links.
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_guild_rows.h"

namespace murmelo {

using namespace sqlite_guild_rows;

namespace {

// The column order must match the indices that readLink reads, 0 through 7.
constexpr const char* kLinkColumns = "code, guild_id, creator_id, uses, max_uses, expires_at_ms, revoked, created_at";

InviteLinkRow readLink(const Statement& s) {
  return InviteLinkRow{s.text(0),    s.integer(1), s.integer(2), s.integer(3),
                       s.integer(4), s.integer(5), s.boolean(6), s.integer(7)};
}

}  // namespace

// Checks the guild and the invitee's membership inside the transaction. A second invitation for
// the same guild and invitee conflicts on (guild_id, invitee_id), inserts nothing, and run returns
// 0 changes, which maps to AlreadyInvited.
InviteOutcome SqliteGuildStore::createInvite(int64_t guildId, int64_t inviterId, int64_t inviteeId, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  {
    Statement exists(db_, "SELECT 1 FROM guilds WHERE id = ?");
    if (!exists.bind(1, guildId).step()) return InviteOutcome::GuildGone;
  }
  if (memberRoleLocked(guildId, inviteeId)) return InviteOutcome::AlreadyMember;
  Statement insert(db_,
                   "INSERT INTO guild_invites (guild_id, inviter_id, invitee_id, created_at) VALUES (?,?,?,?) "
                   "ON CONFLICT (guild_id, invitee_id) DO NOTHING");
  if (insert.bind(1, guildId).bind(2, inviterId).bind(3, inviteeId).bind(4, now).run() == 0) {
    return InviteOutcome::AlreadyInvited;
  }
  tx.commit();
  return InviteOutcome::Created;
}

std::optional<GuildInviteRow> SqliteGuildStore::inviteById(int64_t inviteId) {
  Lock lock(mutex_);
  Statement s(db_, inviteQuery("i.id = ?"));
  s.bind(1, inviteId);
  if (!s.step()) return std::nullopt;
  return readInvite(s);
}

JoinOutcome SqliteGuildStore::answerInvite(int64_t inviteId, int64_t inviteeId, bool accept,
                                           const MembershipLimits& limits, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  int64_t guildId = 0;
  {
    // Matching invitee_id as well means a user cannot answer someone else's invitation; either
    // mismatch reads as NotFound.
    Statement s(db_, "SELECT guild_id FROM guild_invites WHERE id = ? AND invitee_id = ?");
    if (!s.bind(1, inviteId).bind(2, inviteeId).step()) return JoinOutcome::NotFound;
    guildId = s.integer(0);
  }
  // Declining skips all membership checks and only deletes the invitation. Accepting as an
  // existing member also deletes it and returns AlreadyMember.
  JoinOutcome outcome = JoinOutcome::Declined;
  if (accept) {
    outcome = addMemberLocked(guildId, inviteeId, limits, now);
    // Over a limit the invitation stays, so it can be accepted once there is room.
    if (outcome == JoinOutcome::UserGuildLimit || outcome == JoinOutcome::GuildFull) return outcome;
  }
  Statement del(db_, "DELETE FROM guild_invites WHERE id = ?");
  del.bind(1, inviteId).run();
  tx.commit();
  return outcome;
}

// Stores the row exactly as given, including uses and revoked; there is no guild check and no
// transaction.
void SqliteGuildStore::addInviteLink(const InviteLinkRow& link) {
  Lock lock(mutex_);
  Statement s(db_,
              "INSERT INTO invite_links (code, guild_id, creator_id, uses, max_uses, expires_at_ms, revoked, "
              "created_at) VALUES (?,?,?,?,?,?,?,?)");
  s.bind(1, link.code)
      .bind(2, link.guildId)
      .bind(3, link.creatorId)
      .bind(4, link.uses)
      .bind(5, link.maxUses)
      .bind(6, link.expiresAtMs)
      .bind(7, link.revoked)
      .bind(8, link.createdAt)
      .run();
}

std::vector<InviteLinkRow> SqliteGuildStore::inviteLinks(int64_t guildId) {
  Lock lock(mutex_);
  // Newest links come first, by id.
  Statement s(db_, sql("SELECT ", kLinkColumns, " FROM invite_links WHERE guild_id = ? ORDER BY id DESC"));
  s.bind(1, guildId);
  std::vector<InviteLinkRow> links;
  while (s.step()) links.push_back(readLink(s));
  return links;
}

// Zero in expires_at_ms or max_uses means no limit. Example: a link with max_uses 5 and uses 5 is
// not counted, and neither is one whose expires_at_ms equals nowMs.
int SqliteGuildStore::countActiveInviteLinks(int64_t guildId, int64_t nowMs) {
  Lock lock(mutex_);
  Statement s(db_,
              "SELECT COUNT(*) FROM invite_links WHERE guild_id = ? AND revoked = 0 "
              "AND (expires_at_ms = 0 OR expires_at_ms > ?) AND (max_uses = 0 OR uses < max_uses)");
  s.bind(1, guildId).bind(2, nowMs).step();
  return static_cast<int>(s.integer(0));
}

std::optional<InviteLinkRow> SqliteGuildStore::inviteLinkByCode(std::string_view code) {
  Lock lock(mutex_);
  Statement s(db_, sql("SELECT ", kLinkColumns, " FROM invite_links WHERE code = ?"));
  s.bind(1, code);
  if (!s.step()) return std::nullopt;
  return readLink(s);
}

// Only revokes a code that belongs to guildId. Revoking an already revoked link still returns
// true, because the row matches the WHERE clause.
bool SqliteGuildStore::revokeInviteLink(int64_t guildId, std::string_view code) {
  Lock lock(mutex_);
  Statement s(db_, "UPDATE invite_links SET revoked = 1 WHERE guild_id = ? AND code = ?");
  return s.bind(1, guildId).bind(2, code).run() > 0;
}

// The link read, the activity check, the join and the use count all happen in one transaction
// under the mutex. Two joins therefore cannot both take a link's last use.
JoinOutcome SqliteGuildStore::joinByLink(std::string_view code, int64_t userId, const MembershipLimits& limits,
                                         int64_t now, int64_t nowMs) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  InviteLinkRow link;
  {
    Statement s(db_, sql("SELECT ", kLinkColumns, " FROM invite_links WHERE code = ?"));
    if (!s.bind(1, code).step()) return JoinOutcome::NotFound;
    link = readLink(s);
  }
  if (!link.isActiveAt(nowMs)) return JoinOutcome::Inactive;
  const JoinOutcome outcome = addMemberLocked(link.guildId, userId, limits, now);
  // The use count rises only on a real join; AlreadyMember, Inactive or a limit leaves the link
  // untouched.
  if (outcome != JoinOutcome::Joined) return outcome;
  Statement use(db_, "UPDATE invite_links SET uses = uses + 1 WHERE code = ?");
  use.bind(1, code).run();
  // A personal invitation to the same guild is answered by joining.
  Statement invite(db_, "DELETE FROM guild_invites WHERE guild_id = ? AND invitee_id = ?");
  invite.bind(1, link.guildId).bind(2, userId).run();
  tx.commit();
  return outcome;
}

}  // namespace murmelo
