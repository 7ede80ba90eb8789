// Dictionary service: building an editable dictionary, saving it, and
// looking keys up in the editable form and in the in-place view.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "recognizer/lexicon/dictionary/edct.h"
#include "tests/support/client_resource.h"

namespace {

// Times building, saving and looking up a dictionary. build() makes the editable form from
// numbered keys, saving turns that into a block, and the view benchmark opens such a block. Both
// lookup benchmarks run the same loop over the same keys, so their times compare the two forms.
ResourceHandle resource() { return qtest::clientResource(); }

std::u16string word(int64_t i) {
  std::u16string w;
  // Base 26 digits, lowest first: 27 gives "bbx". The closing x keeps the key for 0 from being
  // empty.
  for (; i; i /= 26) w += char16_t('a' + i % 26);
  return w + u"x";
}

EdctHandle build(int64_t words) {
  EdctHandle d{};
  edct_DctOpen(resource(), nullptr, 0, 0, nullptr, nullptr, &d);
  const char pron[] = "p r o n";
  const EdctEntry e{EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_SZ_STRING, EDCT_INVALID_VALUE, "en", nullptr, nullptr,
                    pron, sizeof pron};
  for (int64_t i = 0; i < words; ++i) edct_DctAddEntries(d, word(i).c_str(), &e, 1);
  return d;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    EdctHandle d = build(state.range(0));
    edct_DctClose(d);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Build)->Arg(1000)->Arg(20000);

void BM_Save(benchmark::State& state) {
  EdctHandle d = build(state.range(0));
  uint32_t size = 0;
  // With no buffer this call yields the size needed; the block is then allocated to match.
  edct_DctSaveBinary(d, nullptr, &size, 0);
  std::vector<uint8_t> block(size);
  for (auto _ : state) {
    // The call gets a pointer to the size, so each pass hands it a fresh copy.
    uint32_t n = size;
    benchmark::DoNotOptimize(edct_DctSaveBinary(d, block.data(), &n, 0));
  }
  edct_DctClose(d);
}
BENCHMARK(BM_Save)->Arg(20000);

void lookups(benchmark::State& state, EdctHandle d, int64_t words) {
  std::vector<std::u16string> keys;
  // Scatters the keys over the table: with 20000 words, 1, 2 and 3 give 7919, 15838 and 3757.
  for (int64_t i = 0; i < 1000; ++i) keys.push_back(word(i * 7919 % words));
  size_t k = 0;
  for (auto _ : state) {
    EdctEntry* entries = nullptr;
    uint32_t count = 0;
    edct_DctLookup(d, keys[k++ % keys.size()].c_str(), nullptr, &entries, &count);
    edct_DctFreeEntries(d, entries, count);
  }
}

void BM_LookupEditable(benchmark::State& state) {
  EdctHandle d = build(state.range(0));
  lookups(state, d, state.range(0));
  edct_DctClose(d);
}
BENCHMARK(BM_LookupEditable)->Arg(20000);

void BM_LookupView(benchmark::State& state) {
  EdctHandle d = build(state.range(0));
  uint32_t size = 0;
  edct_DctSaveBinary(d, nullptr, &size, 0);
  std::vector<uint8_t> block(size);
  edct_DctSaveBinary(d, block.data(), &size, 0);
  // The editable form can go once saved, but the block must stay until the view over it is closed.
  edct_DctClose(d);
  EdctHandle v{};
  edct_DctOpen(resource(), block.data(), size, 1, nullptr, nullptr, &v);
  lookups(state, v, state.range(0));
  edct_DctClose(v);
}
BENCHMARK(BM_LookupView)->Arg(20000);

}  // namespace
