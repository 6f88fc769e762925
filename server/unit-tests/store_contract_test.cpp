// The promises of the Store interface (accounts, sessions, friends), run against every backend
// (store_backends.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store_backends.h"

using namespace murmelo;
using namespace murmelo::store_testing;

namespace {

using StoreContract = StoreBackendTest;

// A refused `createUser` must leave no row behind; `listHumans` still sees exactly one user after
// the two refusals.
TEST_P(StoreContract, UsersAreUniqueByLoginIgnoringCaseAndByFriendCode) {
  const int64_t anna = user("Anna", "111111");
  NewUser copy;
  copy.login = "anna";
  copy.nickname = "Другая";
  copy.friendCode = "222222";
  int64_t id = 0;
  EXPECT_EQ(store->createUser(copy, id), CreateUserResult::LoginTaken);
  copy.login = "boris";
  copy.friendCode = "111111";
  EXPECT_EQ(store->createUser(copy, id), CreateUserResult::FriendCodeTaken);

  // Lookup by "ANNA" finds the user created as "Anna", while the next line shows the stored login
  // keeps its original case.
  EXPECT_EQ(store->userByLogin("ANNA")->id, anna);
  EXPECT_EQ(store->userByFriendCode("111111")->login, "Anna");
  // With only one user present, `anna + 100` is an id nobody holds.
  EXPECT_FALSE(store->userById(anna + 100).has_value());
  ASSERT_EQ(store->listHumans().size(), 1u);

  // The first field lands in `nickname` and the last in `activityText`, as the checks below read
  // back.
  store->updateProfile(anna, ProfileFields{"Анна К.", "", "о себе", "playing", "шахматы"});
  // The third argument `true` shows up as `mustChangePassword`.
  store->setPassword(anna, "new-hash", true);
  store->recordLogin(anna, 500);
  const UserRow row = *store->userById(anna);
  EXPECT_EQ(row.nickname, "Анна К.");
  EXPECT_EQ(row.activityText, "шахматы");
  EXPECT_EQ(row.passwordHash, "new-hash");
  EXPECT_TRUE(row.mustChangePassword);
  EXPECT_EQ(row.lastLoginAt, 500);
}

// `setAdmin` takes the admin count the caller last read, and changes the flag only while that
// count still holds.
TEST_P(StoreContract, AdministratorFlagChangesOnlyWhileTheCountIsAsRead) {
  const int64_t chief = user("chief", "111111", true);
  const int64_t deputy = user("deputy", "222222");
  ASSERT_EQ(store->countAdmins(), 1);
  // The count passed is 1, which matches, so deputy becomes admin and the count rises to 2;
  // repeating it with 2 then reports `Unchanged`.
  EXPECT_EQ(store->setAdmin(deputy, true, 1), AdminChangeResult::Changed);
  EXPECT_EQ(store->setAdmin(deputy, true, 2), AdminChangeResult::Unchanged);
  // A decision taken on a stale count is refused, whatever the rule behind it.
  EXPECT_EQ(store->setAdmin(chief, false, 1), AdminChangeResult::CountChanged);
  // The refused demotion left both admins in place.
  EXPECT_EQ(store->countAdmins(), 2);
  EXPECT_EQ(store->setAdmin(chief, false, 2), AdminChangeResult::Changed);
  // The id sum exceeds every existing id, so no such user exists. The count of 1 is current here,
  // after chief's demotion, which isolates the `NotFound` case.
  EXPECT_EQ(store->setAdmin(chief + deputy + 10, true, 1), AdminChangeResult::NotFound);
  EXPECT_FALSE(store->userById(chief)->isAdmin);
}

// Times work like this: s1 ends at 200, s2 at 150, s3 at 300. At 160, s2 is dead and s1 (moved to
// 400) and s3 are live, giving 2.
TEST_P(StoreContract, SessionsLiveExpireAndEndTogether) {
  const int64_t anna = user("anna", "111111");
  const int64_t s1 = store->createSession(anna, "h1", 100, 200);
  const int64_t s2 = store->createSession(anna, "h2", 100, 150);
  const int64_t s3 = store->createSession(anna, "h3", 100, 300);
  EXPECT_EQ(store->sessionByTokenHash("h1")->id, s1);
  EXPECT_FALSE(store->sessionByTokenHash("nope").has_value());
  // The touch sets `lastUsedAt` to 120 and `expiresAt` to 400, as the next two checks confirm.
  store->touchSession(s1, 120, 400);
  EXPECT_EQ(store->sessionById(s1)->expiresAt, 400);
  EXPECT_EQ(store->sessionById(s1)->lastUsedAt, 120);
  EXPECT_EQ(store->countLiveSessions(anna, 160), 2);  // s2 has expired by then

  // Only s2 (expired at 150) is older than 160; s1 and s3 survive.
  store->deleteExpiredSessions(160);
  EXPECT_FALSE(store->sessionById(s2).has_value());
  // The second argument is the session to keep. The result lists only the sessions actually
  // removed, here just s1, since s2 is already gone.
  std::vector<int64_t> ended = store->deleteUserSessions(anna, s3);
  EXPECT_EQ(ended, std::vector<int64_t>{s1});
  EXPECT_TRUE(store->sessionById(s3).has_value());
  store->deleteSession(s3);
  // At time 0 any remaining session would still count as live, so 0 proves none is left.
  EXPECT_EQ(store->countLiveSessions(anna, 0), 0);
}

TEST_P(StoreContract, FriendRequestsAnswersAndRemoval) {
  const int64_t a = user("anna", "111111");
  const int64_t b = user("boris", "222222");
  const int64_t c = user("clara", "333333");
  EXPECT_EQ(store->requestFriendship(a, b, 10), FriendRequestOutcome::Requested);
  // A repeated request from the same side reports `AlreadyRequested` instead of adding another.
  EXPECT_EQ(store->requestFriendship(a, b, 11), FriendRequestOutcome::AlreadyRequested);
  EXPECT_EQ(store->relation(a, b), Relation::Outgoing);
  EXPECT_EQ(store->relation(b, a), Relation::Incoming);
  // A request the other way is an answer: friends at once, no second pending request.
  EXPECT_EQ(store->requestFriendship(b, a, 12), FriendRequestOutcome::BecameFriends);
  // Once the two are friends, any further request reports `AlreadyFriends`, and the earlier
  // outgoing request was consumed.
  EXPECT_EQ(store->requestFriendship(a, b, 13), FriendRequestOutcome::AlreadyFriends);
  EXPECT_TRUE(store->socialLists(a).outgoing.empty());

  ASSERT_EQ(store->requestFriendship(c, a, 14), FriendRequestOutcome::Requested);
  // Clara's request is Anna's only incoming entry, so index 0 is it.
  const int64_t request = store->socialLists(a).incoming.at(0).requestId;
  EXPECT_EQ(store->friendRequestById(request)->fromUserId, c);
  // Only the addressee may answer; Boris gets false and the request stays.
  EXPECT_FALSE(store->answerFriendRequest(request, b, true, 15));  // not the addressee
  // Declining still returns true, deletes the request and leaves the pair unrelated.
  EXPECT_TRUE(store->answerFriendRequest(request, a, false, 15));
  EXPECT_FALSE(store->friendRequestById(request).has_value());
  EXPECT_EQ(store->relation(a, c), Relation::None);

  // Either side may end the friendship; the second call finds nothing and returns false.
  EXPECT_TRUE(store->removeFriendship(b, a));
  EXPECT_FALSE(store->removeFriendship(a, b));
  EXPECT_TRUE(store->friendIdsOf(a).empty());
}

TEST_P(StoreContract, AddFriendshipIsImmediateAndClearsRequests) {
  const int64_t a = user("anna", "111111");
  const int64_t b = user("boris", "222222");
  const int64_t c = user("clara", "333333");
  ASSERT_EQ(store->requestFriendship(a, b, 10), FriendRequestOutcome::Requested);
  // Adding directly both makes friends and removes the pending a→b request, as the empty outgoing
  // list shows.
  EXPECT_TRUE(store->addFriendship(a, b, 11));
  // An existing friendship in either direction makes the add return false.
  EXPECT_FALSE(store->addFriendship(b, a, 12));
  EXPECT_TRUE(store->addFriendship(a, c, 13));
  const SocialLists lists = store->socialLists(a);
  EXPECT_TRUE(lists.outgoing.empty());
  ASSERT_EQ(lists.friends.size(), 2u);
  EXPECT_EQ(lists.friends[0].id, b);  // oldest friendship first
  EXPECT_EQ(lists.friends[1].id, c);
  EXPECT_EQ(lists.friends[1].nickname, "Ник clara");
  // The test sorts the ids before comparing, so it does not depend on the order `friendIdsOf`
  // returns them in.
  auto ids = store->friendIdsOf(a);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int64_t>{b, c}));
  // Friendship data must still read back after `checkpoint`, and the relation is symmetric: c sees
  // a as a friend.
  store->checkpoint();
  EXPECT_EQ(store->relation(c, a), Relation::Friends);
}

// The suite runs once per account backend, and each run is named by the backend's name.
INSTANTIATE_TEST_SUITE_P(AllStores, StoreContract, testing::ValuesIn(accountBackends()), backendName);

}  // namespace
