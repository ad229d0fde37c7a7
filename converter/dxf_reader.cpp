#include "converter/dxf_reader.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <string>

#include "converter/failure.h"
#include "converter/files.h"
#include "converter/parallel.h"

namespace dxf {

void formObjectName(DxfState& s) {
  s.objnameNumbered = sameText(s.layername, U"0");
  if (s.objnameNumbered) {
    // The digits come later, in text order (numberNames).
    s.objname.assign(U"obj");
    s.numbering.push_back(DxfState::newNumber);
    ++s.namesNumbered;
  } else {
    s.objname = s.layername;
  }
  if (!s.newname.empty()) {
    // In place: every later vertex of the same polyline sees the trimmed name.
    trimAll(s.newname);
    s.objname = joinTexts({s.objname, U"~", s.newname});
  }
}

void appendName(DxfState& s, const Text& name) {
  // Exact comparison, not case-blind: the output keeps each name as first met, and a
  // shared box must be indistinguishable from a fresh one.
  if (!s.lastName.isText() || s.lastName.chars() != name) s.lastName = Value::text(name);
  s.plist.push_back(s.lastName);
  if (s.objnameNumbered) s.numbering.push_back(s.plist.size() - 1);
}

namespace {

// "obj", the digits of n, then whatever followed "obj" in the name as appended.
void numberedName(Text& name, std::int32_t n, TextView appended) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  name.assign(U"obj");
  for (const char* d = digits; d != end; ++d) name.push_back(static_cast<unsigned char>(*d));
  name.append(appended.substr(3));
}

// Numbers the names noted in numbering[from, to), the first one formed getting countObj.
void numberRange(DxfState& s, std::size_t from, std::size_t to, std::int32_t& countObj) {
  Text name;
  // The names go into one block, its room measured first.
  std::size_t texts = 0, chars = 0;
  std::int32_t count = countObj;
  bool pending = false;
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t at = s.numbering[i];
    if (at == DxfState::newNumber) {
      ++count;
      pending = true;
    } else if (pending) {
      // "obj" gives way to the digits.
      char digits[16];
      chars += static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, count - 1).ptr - digits) +
               s.plist[at].chars().size();
      ++texts;
      pending = false;
    }
  }
  TextBlock block(texts, chars);
  Value named;
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t at = s.numbering[i];
    if (at == DxfState::newNumber) {
      named = Value();
      ++countObj;
      continue;
    }
    if (!named.isText()) {
      numberedName(name, countObj - 1, s.plist[at].chars());
      named = block.text(name);
    }
    s.plist[at] = named;
  }
}

}  // namespace

void numberNames(DxfState& s) {
  numberRange(s, 0, s.numbering.size(), s.countObj);
  std::vector<std::size_t>().swap(s.numbering);
  s.namesNumbered = 0;
}

namespace {

// Where the passes over one stretch of the text got to. Every pass starts where the previous
// one ended and depends on nothing but that position (the captures it uses are its own), so
// a stretch read from an arbitrary start agrees with the real reading from the first pass
// start the two share.
struct Stretch {
  std::vector<std::size_t> starts;  // of the successful passes, rising
  struct Mark {
    std::size_t plist, numbering, names;  // sizes of plist and numbering, namesNumbered
  };
  std::vector<Mark> marks;  // before each successful pass, and one after the last
  std::size_t end = 0;      // where the next pass would start
  enum class How { Limit, NoMatch, Raised, Stop } how = How::Limit;
  DxfState state;
};

enum class Pass { Matched, Stop, NoMatch };

// One attempt of the `some` repetition of the rule set, as matchRule would make it.
Pass onePass(TextView text, const Rule& rules, std::size_t& pos) {
  const std::size_t from = pos;
  if (!matchFrom(text, rules, pos)) return Pass::NoMatch;
  return pos == text.size() || pos == from ? Pass::Stop : Pass::Matched;
}

// Passes from `from` for as long as they start before `limit`.
void readStretch(TextView text, bool lw, std::size_t from, std::size_t limit, Stretch& st) {
  DxfState& s = st.state;
  const Rule rules = lw ? newDXFBlock(s) : oldDXFBlock(s);
  std::size_t pos = from;
  for (;;) {
    st.marks.push_back({s.plist.size(), s.numbering.size(), s.namesNumbered});
    st.end = pos;
    if (pos >= limit) {
      st.how = Stretch::How::Limit;
      return;
    }
    Pass p;
    try {
      p = onePass(text, rules, pos);
    } catch (...) {
      // Met again, and reported, by the reading thread if the real reading gets here.
      st.how = Stretch::How::Raised;
      return;
    }
    if (p == Pass::NoMatch) {
      st.how = Stretch::How::NoMatch;
      return;
    }
    st.starts.push_back(st.end);
    if (p == Pass::Stop) {
      st.marks.push_back({s.plist.size(), s.numbering.size(), s.namesNumbered});
      st.how = Stretch::How::Stop;
      return;
    }
  }
}

// A run of passes whose results go into the point list as they are: the passes of one
// stretch that agree with the real reading, or passes made on the reading thread.
struct Segment {
  DxfState* state;
  Stretch::Mark from, to;
  std::int32_t firstNumber = 1;
};

std::size_t defaultPieces(std::size_t length) {
  // Below a few million characters a thread costs more than it saves.
  constexpr std::size_t perPiece = std::size_t{1} << 21;
  return std::clamp<std::size_t>(length / perPiece, 1, 4 * workerCount());
}

// All passes of a reading; the text is not needed afterwards.
struct Reading {
  std::vector<Stretch> stretches;
  std::unique_ptr<DxfState> own = std::make_unique<DxfState>();  // passes made by the reading thread
  std::vector<Segment> segments;                                  // in text order
};

Reading readEntities(TextView pline3, std::size_t pieces) {
  Reading reading;
  // The top rule: "ENTITIES\n", then the chosen rule set over and over. What follows it in
  // the rule ("VIEWPORT", the end) decides only the outcome of the match, which is not used.
  const std::size_t entities = findText(pline3, 0, U"ENTITIES\n");
  if (entities == notFound) return reading;
  const std::size_t first = entities + 9;
  const std::size_t length = pline3.size() - first;
  if (pieces == 0) pieces = defaultPieces(length);
  pieces = std::max<std::size_t>(1, std::min(pieces, length));

  std::vector<std::size_t> cut(pieces + 1);
  for (std::size_t j = 0; j <= pieces; ++j) cut[j] = first + length / pieces * j;
  cut[pieces] = notFound;  // the last stretch runs to the end
  // The rule set is chosen once for the whole file.
  const bool lw = findText(pline3, 0, U"LWPOLYLINE") != notFound;
  std::vector<Stretch>& stretches = reading.stretches;
  stretches.resize(pieces);
  const bool read =
      runParallel(pieces, [&](std::size_t j) { readStretch(pline3, lw, cut[j], cut[j + 1], stretches[j]); });

  // The real reading, pass by pass: taken from a stretch wherever its passes start where the
  // real reading stands, made on this thread everywhere else, and wherever a stretch met a
  // failure, so that it is raised and reported from here.
  DxfState& s = *reading.own;
  const Rule rules = lw ? newDXFBlock(s) : oldDXFBlock(s);
  std::vector<Segment>& segments = reading.segments;
  Stretch::Mark ownFrom{0, 0, 0};
  const auto endOwnRun = [&] {
    const Stretch::Mark now{s.plist.size(), s.numbering.size(), s.namesNumbered};
    if (now.plist != ownFrom.plist || now.numbering != ownFrom.numbering) segments.push_back({&s, ownFrom, now});
    ownFrom = now;
  };
  std::size_t pos = first;
  bool ended = false;
  for (std::size_t j = 0; j < pieces && !ended; ++j) {
    Stretch& st = stretches[j];
    for (;;) {
      if (read) {
        const auto k = static_cast<std::size_t>(std::lower_bound(st.starts.begin(), st.starts.end(), pos) - st.starts.begin());
        if ((k < st.starts.size() && st.starts[k] == pos) || (k == st.starts.size() && pos == st.end)) {
          endOwnRun();
          segments.push_back({&st.state, st.marks[k], st.marks.back()});
          pos = st.end;
          st.starts.clear();
          st.end = notFound;  // taken once
          if (st.how == Stretch::How::Limit) break;
          if (st.how != Stretch::How::Raised) {
            ended = true;
            break;
          }
        } else if (pos >= cut[j + 1]) {
          break;
        }
      }
      if (onePass(pline3, rules, pos) != Pass::Matched) {
        ended = true;
        break;
      }
    }
  }
  endOwnRun();
  return reading;
}

// The point list of a reading, its names numbered.
ValueList joinReading(Reading& reading) {
  DxfState& s = *reading.own;
  std::vector<Segment>& segments = reading.segments;
  // Running numbers in text order: each segment starts where the ones before it left off, so
  // the segments are numbered side by side. The passes made here share one state, and boxes
  // within it, so they are numbered together.
  std::int32_t next = 1;
  for (Segment& g : segments) {
    g.firstNumber = next;
    next += static_cast<std::int32_t>(g.to.names - g.from.names);
  }
  std::vector<std::size_t> ownSegments;
  std::vector<std::size_t> tasks(1);  // task 0: the segments of this thread's own passes
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].state == &s) ownSegments.push_back(i);
    else tasks.push_back(i);
  }
  const auto numberSegment = [&](std::size_t i) {
    Segment& g = segments[i];
    std::int32_t count = g.firstNumber;
    numberRange(*g.state, g.from.numbering, g.to.numbering, count);
  };
  const bool numbered = runParallel(tasks.size(), [&](std::size_t t) {
    if (t == 0) {
      for (std::size_t i : ownSegments) numberSegment(i);
    } else {
      numberSegment(tasks[t]);
    }
  });
  if (!numbered) {
    // Nothing but memory can run out there.
    noteOutOfMemory();
    throw std::bad_alloc();
  }

  ValueList plist;
  std::size_t total = 0;
  for (const Segment& g : segments) total += g.to.plist - g.from.plist;
  plist.reserve(total);
  for (const Segment& g : segments) {
    ValueList& from = g.state->plist;
    plist.insert(plist.end(), std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(g.from.plist)),
                 std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(g.to.plist)));
    if (g.state != &s) ValueList().swap(from);
  }
  return plist;
}

}  // namespace

ValueList fromDxfText(TextView pline3, std::size_t pieces) {
  Reading reading = readEntities(pline3, pieces);
  return joinReading(reading);
}

ValueList fromDxf(const Text& dxf) {
  TraceScope scope("fromDxf", true);
  ReadResult r = readText(normalisePath(dxf), namesDriveOrNetwork(dxf));
  // No entry of a directory listing holds a line feed, so the top rule could never match it.
  if (r.isListing) return {};
  Reading reading = readEntities(r.text, 0);
  // The names and the joined list are better given the text's memory (moved out, so that the
  // buffer itself goes, not just its contents).
  { const ReadResult dropped = std::move(r); }
  return joinReading(reading);
}

}  // namespace dxf
