// A log line is one line whatever its values hold: a hostile login cannot forge a second event, and a
// reader splitting on spaces and '=' gets the fields back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/log.h"

using namespace murmelo;

TEST(LogFormat, ValuesAreBareOnlyWhenNothingInThemCouldBeMisread) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"alice", "alice"},
      {"127.0.0.1", "127.0.0.1"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"x\nts=1 level=error event=forged", "\"x\\nts=1 level=error event=forged\""},
      {"cr\rlf", "\"cr\\rlf\""},
      {"tab\t", "\"tab\\t\""},
      {std::string("nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
      {"del\x7f", "\"del\\u007f\""},
      {"Алиса", "\"Алиса\""},
      {"nel\xc2\x85", "\"nel\\u0085\""},
      {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "\"ls\\u2028ps\\u2029\""},
      {"arrow\xe2\x80\xa2", "\"arrow\xe2\x80\xa2\""},  // a bullet, not a line break: kept as it is
      {"cut\xe2\x80", "\"cut\xe2\x80\""},              // a truncated sequence is copied, not overrun
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(log::formatValue(value), expected) << expected;
}

TEST(LogFormat, LineCarriesTimeLevelEventThenFieldsInOrder) {
  const std::string line = log::formatLine("2026-01-02T03:04:05.006Z", "info", "sign_in_refused",
                                           {{"login", "x\ny"}, {"address", "::1"}, {"open", int64_t{3}}});
  EXPECT_EQ(line, "ts=2026-01-02T03:04:05.006Z level=info event=sign_in_refused login=\"x\\ny\" address=::1 open=3");
  // An event text from older callers (a sentence) stays one quoted value.
  EXPECT_EQ(log::formatLine("t", "error", "realtime frame failed: boom", {}),
            "ts=t level=error event=\"realtime frame failed: boom\"");
}
