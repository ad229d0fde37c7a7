/*
 * Builds rule elements and applies a rule to text by recursive descent, with one position moving
 * forward through the text. runSequence runs a rule's elements in order and sends each to
 * runElement, which dispatches on its kind. Sub and Some call back into runSequence for nested
 * rules. A failing sequence puts the position back where it began, but a Copy's variable keeps
 * what it captured.
 */
#include "converter/rule.h"

namespace dxf {

Element thru(Text literal) { return Element{Element::Kind::Thru, std::move(literal), {}, {}, {}, {}, {}}; }
Element to(Text literal) { return Element{Element::Kind::To, std::move(literal), {}, {}, {}, {}, {}}; }
Element toEnd() { return Element{Element::Kind::ToEnd, {}, {}, {}, {}, {}, {}}; }
// Only the target's address is kept, so that variable must outlive every match that uses the
// element.
Element copy(Text& target, Element element) {
  return Element{Element::Kind::Copy, {}, &target, std::make_shared<Element>(std::move(element)), {}, {}, {}};
}
Element some(Rule subRule) {
  return Element{Element::Kind::Some, {}, {}, {}, std::make_shared<Rule>(std::move(subRule)), {}, {}};
}
Element someNamed(const Rule*& ruleVariable) {
  return Element{Element::Kind::Some, {}, {}, {}, {}, &ruleVariable, {}};
}
Element skip1() { return Element{Element::Kind::Skip, {}, {}, {}, {}, {}, {}}; }
Element action(std::function<void()> steps) {
  return Element{Element::Kind::Action, {}, {}, {}, {}, {}, std::move(steps)};
}
Element sub(Rule subRule) {
  return Element{Element::Kind::Sub, {}, {}, {}, std::make_shared<Rule>(std::move(subRule)), {}, {}};
}

namespace {

bool runSequence(TextView text, const Rule& rule, std::size_t& pos);

bool runElement(TextView text, const Element& e, std::size_t& pos) {
  switch (e.kind) {
    // Thru lands just past the literal, To on its first character: in "ab,cd" from 0, thru(",")
    // gives 3 and to(",") gives 2. An empty literal never matches, since findText returns notFound
    // for an empty pattern.
    case Element::Kind::Thru: {
      const std::size_t q = findText(text, pos, e.literal);
      if (q == notFound) return false;
      pos = q + e.literal.size();
      return true;
    }
    case Element::Kind::To: {
      const std::size_t q = findText(text, pos, e.literal);
      if (q == notFound) return false;
      pos = q;
      return true;
    }
    case Element::Kind::ToEnd:
      pos = text.size();
      return true;
    case Element::Kind::Skip:
      if (pos >= text.size()) return false;
      ++pos;
      return true;
    // The target is written at once, so a later failure in the same sequence rewinds the position
    // but not the target.
    case Element::Kind::Copy: {
      const std::size_t start = pos;
      if (!runElement(text, *e.inner, pos)) return false;
      e.target->assign(text.substr(start, pos - start));
      return true;
    }
    case Element::Kind::Action:
      if (e.act) e.act();
      return true;
    case Element::Kind::Sub:
      return runSequence(text, *e.sub, pos);
    case Element::Kind::Some: {
      bool any = false;
      for (;;) {
        const std::size_t a = pos;
        // A named rule is read anew for every attempt: an action may have switched it.
        const Rule* r = e.named ? *e.named : e.sub.get();
        if (r == nullptr || !runSequence(text, *r, pos)) return any;
        any = true;
        // Stopping when the position did not move keeps a sub-rule that matches empty text from
        // looping forever.
        if (pos == text.size() || pos == a) return true;
      }
    }
  }
  return false;
}

// Rewinding to start is what lets matchFrom promise an unchanged position on failure.
bool runSequence(TextView text, const Rule& rule, std::size_t& pos) {
  const std::size_t start = pos;
  for (const Element& e : rule) {
    if (!runElement(text, e, pos)) {
      pos = start;
      return false;
    }
  }
  return true;
}

}  // namespace

bool matchFrom(TextView text, const Rule& rule, std::size_t& pos) { return runSequence(text, rule, pos); }

bool matchRule(TextView text, const Rule& rule) {
  std::size_t pos = 0;
  return runSequence(text, rule, pos) && pos == text.size();
}

}  // namespace dxf
