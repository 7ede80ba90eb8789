// UTF-8 conversion of dictionary-sized words, both ways.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/qx_utf8.h"

namespace {

// The literal is split after \x9F because a hex escape takes in every hex digit that follows, and
// the next letter, e, is one. The word mixes sequences of one, two and three bytes.
const char kWord[] = "Stra\xC3\x9F" "enbahnhaltestelle \xE2\x82\xAC";

void BM_Utf8To16bit(benchmark::State& state) {
  std::vector<char16_t> out(Utf8_Utf8NbrOfSymbols(kWord));
  for (auto _ : state) benchmark::DoNotOptimize(utf8_Utf8To16bit(kWord, out.data()));
}
BENCHMARK(BM_Utf8To16bit);

void BM_16bitToUtf8(benchmark::State& state) {
  std::vector<char16_t> wide(Utf8_Utf8NbrOfSymbols(kWord));
  // The 16-bit input is made once, before the loop, so only the way back to UTF-8 is timed.
  utf8_Utf8To16bit(kWord, wide.data());
  std::vector<char> out(utf8_16BitNbrOfUtf8Chars(wide.data()));
  for (auto _ : state) benchmark::DoNotOptimize(utf8_16bitToUtf8(wide.data(), out.data()));
}
BENCHMARK(BM_16bitToUtf8);

}  // namespace
