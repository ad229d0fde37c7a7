#pragma once
// Matching rules held as data: forward case-blind searches, captures, repetition and actions.
#include <functional>
#include <memory>
#include <vector>

#include "converter/text.h"

namespace dxf {

struct Element;
using Rule = std::vector<Element>;

struct Element {
  enum class Kind { Thru, To, ToEnd, Copy, Some, Skip, Action, Sub };
  Kind kind;
  Text literal;                          // Thru, To
  Text* target = nullptr;                // Copy: the variable that receives the span
  std::shared_ptr<Element> inner;        // Copy: the element whose span is taken
  std::shared_ptr<Rule> sub;             // Some over a nested sub-rule; Sub
  const Rule* const* named = nullptr;    // Some over a named rule, looked up at each attempt
  std::function<void()> act;             // Action
};

Element thru(Text literal);
Element to(Text literal);
Element toEnd();
Element copy(Text& target, Element element);
Element some(Rule subRule);
// The element keeps the variable's address, so only a lasting variable of exactly this type
// binds: neither a temporary nor a converted pointer.
Element someNamed(const Rule*& ruleVariable);
Element skip1();
Element action(std::function<void()> steps);
Element sub(Rule subRule);

// Applies the rule from position 0; success when it matched and ended at the end of the text.
// A failure raised by an action propagates and the match does not return.
bool matchRule(TextView text, const Rule& rule);
// Applies the rule once from pos: on success pos is where it ended, otherwise unchanged.
bool matchFrom(TextView text, const Rule& rule, std::size_t& pos);

}  // namespace dxf
