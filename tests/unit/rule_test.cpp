#include <gtest/gtest.h>

#include <utility>

#include "converter/failure.h"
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

  // Cut after the layer line: the last copy fails, ex keeps its value, the action still ran.
  ex = U"before";
  seen.clear();
  EXPECT_FALSE(matchRule(U"VERTEX\n  8\nRoof\n", r));
  EXPECT_EQ(layername, U"Roof");
  EXPECT_EQ(seen, U"Roof");
  EXPECT_EQ(ex, U"before");
}

// Where an element left the position, seen through a capture of the rest of the text.
static Text restAfter(const Text& text, Element e) {
  Text rest = U"(no match)";
  matchRule(text, {std::move(e), copy(rest, toEnd())});
  return rest;
}

TEST(MatchRule, SearchElementsMoveThePosition) {
  EXPECT_EQ(restAfter(U"xxABxx", thru(U"ab")), U"xx");
  EXPECT_EQ(restAfter(U"xxABxx", to(U"ab")), U"ABxx");
  EXPECT_EQ(restAfter(U"abc", to(U"ab")), U"abc");  // to succeeds without moving
  EXPECT_EQ(restAfter(U"xxABxx", thru(U"abx!")), U"(no match)");
  EXPECT_EQ(restAfter(U"\nx", skip1()), U"x");
  EXPECT_EQ(restAfter(U"Entities\nA", thru(U"ENTITIES\n")), U"A");
  EXPECT_EQ(restAfter(U"entities\nB", thru(U"ENTITIES\n")), U"B");
  EXPECT_EQ(restAfter(U"ENTITIES", thru(U"ENTITIES\n")), U"(no match)");

  EXPECT_TRUE(matchRule(U"", {toEnd()}));
  EXPECT_TRUE(matchRule(U"abc", {toEnd()}));
  EXPECT_TRUE(matchRule(U"\n", {skip1()}));
  EXPECT_FALSE(matchRule(U"", {skip1()}));
  EXPECT_FALSE(matchRule(U"\n", {skip1(), skip1()}));
  EXPECT_FALSE(matchRule(U"abc", {thru(U"b")}));  // success only at the end of the text
  EXPECT_TRUE(matchRule(U"abc", {thru(U"C")}));
}

TEST(MatchRule, CopyStoresTheSpanOrKeepsTheOldText) {
  struct Case {
    Text text;
    bool useThru;
    Text expected;
  } cases[] = {
      {U"ab\ncd", true, U"ab\n"},
      {U"ab\ncd", false, U"ab"},
      {U"\ncd", false, U""},
      {U"abcd", false, U"old"},  // no line feed: the old text stays
  };
  for (const Case& c : cases) {
    Text v = U"old";
    matchRule(c.text, {copy(v, c.useThru ? thru(U"\n") : to(U"\n"))});
    EXPECT_EQ(v, c.expected) << toUtf8(c.text);
  }

  Text v = U"old";
  EXPECT_TRUE(matchRule(U"abc", {toEnd(), copy(v, toEnd())}));
  EXPECT_EQ(v, U"");

  // A failing copy stops the sequence: the action after it does not run.
  bool ran = false;
  v = U"old";
  EXPECT_FALSE(matchRule(U"abc", {copy(v, to(U"x")), action([&] { ran = true; })}));
  EXPECT_EQ(v, U"old");
  EXPECT_FALSE(ran);

  // The copy is a text of its own: texts handed on before are not changed by a later copy.
  Text handedOn;
  const Rule twice = {copy(v, to(U";")), action([&] { handedOn = v; }), thru(U";"), copy(v, toEnd())};
  EXPECT_TRUE(matchRule(U"one;two", twice));
  EXPECT_EQ(handedOn, U"one");
  EXPECT_EQ(v, U"two");
}

TEST(MatchRule, SomeRepeatsUntilFailureEndOrNoProgress) {
  int runs = 0;
  const Rule counted = {some({action([&] { ++runs; }), skip1()})};
  EXPECT_TRUE(matchRule(U"abc", counted));
  EXPECT_EQ(runs, 3);

  runs = 0;
  EXPECT_FALSE(matchRule(U"", counted));  // the first attempt is always made
  EXPECT_EQ(runs, 1);

  // The second attempt succeeds without moving: some stops there.
  runs = 0;
  Text rest;
  EXPECT_TRUE(matchRule(U"ax", {some({to(U"x"), action([&] { ++runs; })}), copy(rest, toEnd())}));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(rest, U"x");

  // A sequence whose third element fails goes back to its start, though the first two moved.
  EXPECT_EQ(restAfter(U"ab|ab", some({thru(U"a"), thru(U"b"), thru(U"|")})), U"ab");
  EXPECT_EQ(restAfter(U"ab", some({thru(U"a"), thru(U"b"), thru(U"|")})), U"(no match)");
}

TEST(MatchRule, FailedAttemptKeepsItsCapturesButSkipsItsAction) {
  Text k, v;
  std::vector<Text> seen;
  const Rule r = {some({copy(k, to(U"=")), thru(U"="), copy(v, to(U";")), thru(U";"),
                        action([&] { seen.push_back(k + U":" + v); })}),
                  copy(k, toEnd())};
  EXPECT_TRUE(matchRule(U"K=1;K=2", r));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], U"K:1");
  EXPECT_EQ(v, U"1");
  EXPECT_EQ(k, U"K=2");  // the position went back to 4, after the first ";"
}

template <class P>
concept NamedRuleFrom = requires { someNamed(std::declval<P>()); };

// A named rule is read through the variable each time, so only a lasting variable will do.
static_assert(NamedRuleFrom<const Rule*&>);
static_assert(!NamedRuleFrom<const Rule*>);
static_assert(!NamedRuleFrom<Rule*&>);  // would bind a converted temporary

TEST(MatchRule, NamedRuleIsLookedUpAnewForEachAttempt) {
  Text log;
  const Rule* current = nullptr;
  Rule ruleB;
  const Rule ruleA = {thru(U"a"), action([&] { log += U"A"; current = &ruleB; })};
  ruleB = {thru(U"b"), action([&] { log += U"B"; current = &ruleA; })};

  current = &ruleA;
  EXPECT_TRUE(matchRule(U"abab", {someNamed(current)}));
  EXPECT_EQ(log, U"ABAB");

  // After B the next attempt is A again, which finds no "a" past the last "b".
  log.clear();
  current = &ruleA;
  EXPECT_FALSE(matchRule(U"aabb", {someNamed(current)}));
  EXPECT_EQ(log, U"AB");
}

TEST(MatchRule, ActionsStartInnerMatchesOnOtherTexts) {
  Text line, key, value;
  const Rule inner = {copy(key, to(U"=")), thru(U"="), copy(value, toEnd())};
  const Rule outer = {copy(line, to(U"\n")), action([&] { matchRule(line, inner); }), thru(U"\n"),
                      copy(line, toEnd())};
  EXPECT_TRUE(matchRule(U"Layer=Walls\nrest", outer));
  EXPECT_EQ(key, U"Layer");
  EXPECT_EQ(value, U"Walls");
  EXPECT_EQ(line, U"rest");

  // The same rule matched again gives the same result: matching never changes a rule.
  EXPECT_TRUE(matchRule(U"Layer=Roof\n", outer));
  EXPECT_EQ(value, U"Roof");
}

TEST(MatchRule, FailureInAnActionEndsTheMatchAtOnce) {
  Text v;
  bool after = false;
  int attempts = 0;
  const Rule r = {some({copy(v, to(U";")), thru(U";"), action([&] {
                          if (++attempts == 2) raiseFailure(U"Script Error", U"stop");
                        })}),
                  action([&] { after = true; })};
  EXPECT_THROW(matchRule(U"a;b;c;", r), Failure);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(v, U"b");  // what ran before the failure stays done
  EXPECT_FALSE(after);
}
