// Case-blind search and replacement over a drawing-sized text: 100 million characters of
// LWPOLYLINE entities, once with ASCII layer names and once with accented and Cyrillic ones.
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build-release bench_text
//   build-release/bench/bench_text
#include <benchmark/benchmark.h>

#include <string>

#include "converter/text.h"

namespace {

// makeDrawing adds whole entities until the text reaches this length, then cuts it back to exactly
// this size, so the last entity is usually cut short.
constexpr std::size_t textSize = 100'000'000;

dxf::Text makeDrawing(bool foreignNames) {
  static const char* const asciiNames[] = {"Walls", "Door Frames", "0", "FENCE", "pipes"};
  static const char* const foreignNamesList[] = {"Straße", "Стены", "Wände", "Ο Δρόμος", "façade"};
  dxf::Text text;
  text.reserve(textSize + 1000);
  unsigned seed = 12345;
  // The entity index picks the layer names in rotation, entity % 5, so each name appears in every
  // fifth entity.
  for (std::size_t entity = 0; text.size() < textSize; ++entity) {
    std::string e = "  0\nLWPOLYLINE\n  5\n1F\n330\n1F\n100\nAcDbEntity\n  8\n";
    e += (foreignNames ? foreignNamesList : asciiNames)[entity % 5];
    e += "\n100\nAcDbPolyline\n 90\n        4\n 70\n     1\n 43\n0.0\n";
    for (int v = 0; v < 4; ++v) {
      // A linear congruential step on unsigned, wrapping modulo 2^32. The fixed seed gives the
      // same coordinates on every run, so timings of both drawings compare between runs.
      seed = seed * 1103515245u + 12345u;
      e += " 10\n" + std::to_string(seed % 100000) + "." + std::to_string(seed % 97) + "\n";
      e += " 20\n" + std::to_string((seed >> 8) % 100000) + ".5\n";
    }
    // Each entity is built as UTF-8 bytes and widened to code points, so "Straße" takes six
    // characters of the text.
    text += dxf::fromUtf8Lossless(e);
  }
  text.resize(textSize);
  return text;
}

// Function-local statics build each drawing once, on first use, and every benchmark shares them.
// Building happens before the timed loop, so it is not counted.
const dxf::Text& drawing(bool foreignNames) {
  static const dxf::Text ascii = makeDrawing(false);
  static const dxf::Text foreign = makeDrawing(true);
  return foreignNames ? foreign : ascii;
}

// The plain search, position after position, for comparison.
std::size_t plainFind(dxf::TextView text, std::size_t start, dxf::TextView pattern) {
  // Tries every start p while the pattern still fits (p + m <= n) and compares character by
  // character. The worst case is about n times m comparisons, which gives findText a baseline.
  const std::size_t m = pattern.size(), n = text.size();
  for (std::size_t p = start; p + m <= n; ++p) {
    std::size_t i = 0;
    while (i < m && dxf::sameChar(text[p + i], pattern[i])) ++i;
    if (i == m) return p;
  }
  return dxf::notFound;
}

// One search through the whole text for a literal that is not there.
void findAbsentWith(benchmark::State& state, bool plain, bool foreign, const char32_t* pattern) {
  const dxf::Text& text = drawing(foreign);
  for (auto _ : state) {
    // The pattern never occurs, so each iteration scans the whole text and one iteration times one
    // full search.
    const std::size_t p = plain ? plainFind(text, 0, pattern) : dxf::findText(text, 0, pattern);
    benchmark::DoNotOptimize(p);
  }
  // Items are characters scanned, so the reported rate is characters per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void findAbsent(benchmark::State& state, bool foreign, const char32_t* pattern) {
  findAbsentWith(state, false, foreign, pattern);
}
void findAbsentPlain(benchmark::State& state, bool foreign, const char32_t* pattern) {
  findAbsentWith(state, true, foreign, pattern);
}

// Search after search from where the last one ended, as a rule set's passes do.
void findEvery(benchmark::State& state, bool foreign, const char32_t* pattern) {
  const dxf::Text& text = drawing(foreign);
  // The next search starts just past the previous match, so matches never overlap.
  const std::size_t m = std::char_traits<char32_t>::length(pattern);
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (std::size_t p = dxf::findText(text, 0, pattern); p != dxf::notFound;
         p = dxf::findText(text, p + m, pattern))
      ++found;
    benchmark::DoNotOptimize(found);
  }
  // The count from the last iteration; every iteration searches the same text, so the counts
  // agree.
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void replace(benchmark::State& state, bool foreign, const char32_t* pattern, const char32_t* replacement) {
  const dxf::Text& source = drawing(foreign);
  dxf::Text text;
  for (auto _ : state) {
    // The copy of the 100-million-character source is kept out of the timing, so only replaceAll
    // is measured.
    state.PauseTiming();
    text = source;
    state.ResumeTiming();
    dxf::replaceAll(text, pattern, replacement);
    benchmark::DoNotOptimize(text.data());
  }
  // Text length after the last replacement: shorter for drop_code10 and longer for
  // linefeed_to_crlf.
  state.counters["size"] = static_cast<double>(text.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

}  // namespace

// The plain search over the same text and pattern as the next benchmark, as a baseline for
// findText.
BENCHMARK_CAPTURE(findAbsentPlain, VIEWPORT, false, U"VIEWPORT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findAbsent, VIEWPORT, false, U"VIEWPORT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findAbsent, SEQEND, false, U"SEQEND")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findAbsent, foreign_SEQEND, true, U"SEQEND")->Unit(benchmark::kMillisecond);
// A long pattern with a non-ASCII letter that follows the entity text but ends in 91 where the
// text has 90, so it is never found.
BENCHMARK_CAPTURE(findAbsent, foreign_Strasze_long, true, U"Straße\n100\nAcDbPolyline\n 91")
    ->Unit(benchmark::kMillisecond);
// A lower-case pattern against the "Стены" layer; the trailing x keeps it from ever being found.
BENCHMARK_CAPTURE(findAbsent, foreign_cyrillic, true, U"стеныx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findEvery, code0, false, U" 0\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findEvery, code10, false, U" 10\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findEvery, lwpolyline, false, U"LWPOLYLINE\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findEvery, foreign_strasse, true, U"STRASE")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replace, linefeed_to_blank, false, U"\n", U" ")->Unit(benchmark::kMillisecond);
// An empty replacement, so the text shrinks by four characters per match.
BENCHMARK_CAPTURE(replace, drop_code10, false, U" 10\n", U"")->Unit(benchmark::kMillisecond);
// Each replacement grows the text by one character.
BENCHMARK_CAPTURE(replace, linefeed_to_crlf, false, U"\n", U"\r\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replace, foreign_linefeed_to_blank, true, U"\n", U" ")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
