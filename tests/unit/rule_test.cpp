#include <gtest/gtest.h>

#include "converter/rule.h"

using namespace dxf;

TEST(MatchRule, WorkedMatchLeavesCapturesAfterFailure) {
  Text layername, ex, seen;
  const Rule r = {thru(U"VERTEX\n"), thru(U" 8\n"), copy(layername, to(U"\n")),
                  action([&] { seen = layername; }), copy(ex, to(U"10"))};
  EXPECT_FALSE(matchRule(U"VERTEX\n  8\nWalls\n 10\n", r));
  EXPECT_EQ(layername, U"Walls");
  EXPECT_EQ(seen, U"Walls");
  EXPECT_EQ(ex, U"\n ");
}
