/*
 * Checks that statements made from the same SQL on one database behave as if fresh each time. A
 * new use starts from the first row with no earlier bindings, two live uses of the same SQL keep
 * separate cursors, and a failed step leaves the SQL usable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/sqlite_db.h"

using namespace murmelo::sqlite;

namespace {

// Shared text, so every `Statement` below asks for the same SQL.
constexpr const char* kSelectAbove = "SELECT n FROM numbers WHERE n > ? ORDER BY n";

class SqliteStatementReuse : public ::testing::Test {
 protected:
  void SetUp() override {
    db.exec("CREATE TABLE numbers (n INTEGER PRIMARY KEY)");
    // Inserts rows 1 to 4, each through a temporary statement of the same insert SQL.
    for (int64_t n = 1; n <= 4; ++n) Statement(db, "INSERT INTO numbers (n) VALUES (?)").bind(1, n).run();
  }
  Database db{":memory:"};
};

// Collects, in ascending order, every n greater than `floor`.
std::vector<int64_t> above(Database& db, int64_t floor) {
  Statement s(db, kSelectAbove);
  s.bind(1, floor);
  std::vector<int64_t> out;
  while (s.step()) out.push_back(s.integer(0));
  return out;
}

}  // namespace

// Compiled statements are handed out again for the same SQL; each use must start clean.
TEST_F(SqliteStatementReuse, EachUseStartsFromTheFirstRowWithItsOwnBindings) {
  {
    Statement abandoned(db, kSelectAbove);
    abandoned.bind(1, int64_t{0});
    ASSERT_TRUE(abandoned.step());  // left mid-way: the next user must not continue from here
  }
  // The abandoned cursor was past row 1; this use still starts from the beginning.
  EXPECT_EQ(above(db, 2), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(above(db, 0), (std::vector<int64_t>{1, 2, 3, 4}));
  {
    Statement unbound(db, kSelectAbove);  // earlier bindings are cleared: NULL matches nothing
    EXPECT_FALSE(unbound.step());
  }
}

TEST_F(SqliteStatementReuse, SameSqlTwiceAtOnceGivesIndependentCursors) {
  Statement outer(db, kSelectAbove);
  outer.bind(1, int64_t{0});
  std::vector<int64_t> seen;
  while (outer.step()) {
    seen.push_back(outer.integer(0));
    // An inner use of the same SQL while the outer cursor is open leaves the outer walk intact, as
    // `seen` shows.
    EXPECT_EQ(above(db, 3), (std::vector<int64_t>{4}));
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(above(db, 1), (std::vector<int64_t>{2, 3, 4}));
}

TEST_F(SqliteStatementReuse, FailedStepLeavesTheStatementUsable) {
  constexpr const char* kInsert = "INSERT INTO numbers (n) VALUES (?)";
  // 2 already exists, so the primary key rejects it and `Error` is thrown; the same insert SQL
  // then succeeds with 9.
  EXPECT_THROW(Statement(db, kInsert).bind(1, int64_t{2}).run(), Error);  // duplicate key
  EXPECT_EQ(Statement(db, kInsert).bind(1, int64_t{9}).run(), 1);
  EXPECT_EQ(above(db, 4), (std::vector<int64_t>{9}));
  // SQL naming an unknown table fails when the statement is constructed.
  EXPECT_THROW(Statement(db, "SELECT nothing FROM nowhere"), Error);
}
