// The whole front end on 60 seconds of generated 16 kHz audio (bursts of
// tones over noise between pauses), begin-of-speech detection on, the
// language data's warp and projection tables present, no pitch stream.
// Reports "realtime", seconds of audio per second of CPU time, and
// "peak_rss_kb", the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "recognizer/frontend/fxobject/fx_object.h"
#include "tools/fixtures/langdata_frontend_chunks.h"

namespace {

// Writes language data to a memory block, constructs a language object over it and a front end
// over that, then drives the front end through its sink: Start, ProcessData for each shift of
// samples, Stop. One iteration is the whole recording, so realtime is 60 times the iteration rate.
// The front end is deleted before the language object it was given, and the block outlives both.
constexpr uint32_t kRate = 16000, kShift = 192, kSeconds = 60;

// Makes 8 centroids of 13 values with 4 fine vectors scattered round each, then three groups that
// score three candidates with one byte per codeword. Fixed seeds and formulas give the same tables
// in every run.
fixtures::Warp warpTables() {
  fixtures::Warp w;
  w.dimension = 13;
  uint32_t g = 7;
  const auto next = [&g] {
    g = g * 1103515245u + 12345u;
    // The upper 16 bits are 0 to 65535, so the result lies in -2000 to 1999.
    return int16_t(int32_t(g >> 16) % 4000 - 2000);
  };
  for (int c = 0; c < 8; ++c) {
    std::vector<int16_t> centroid(13);
    for (int16_t& v : centroid) v = next();
    w.centroids.push_back(centroid);
    std::vector<uint16_t> members;
    for (int m = 0; m < 4; ++m) {
      std::vector<int16_t> fine = centroid;
      for (int16_t& v : fine) v = int16_t(v + next() / 10);
      // The size before the push is the index the new vector gets, so these two lines must keep
      // their order.
      members.push_back(uint16_t(w.fine.size()));
      w.fine.push_back(fine);
    }
    w.members.push_back(members);
  }
  // Valid only once all fine vectors are in: 8 * 4 = 32 here, and 32 + 8 = 40 codewords.
  w.indexOffset = uint16_t(w.fine.size());
  const size_t codewords = w.fine.size() + w.centroids.size();
  for (uint16_t key : {1, 2, 4}) {
    fixtures::WarpGroup group{key, {}};
    for (uint16_t candidate : {1, 2, 4}) {
      std::vector<uint8_t> scores(codewords);
      for (size_t i = 0; i < codewords; ++i) scores[i] = uint8_t((i * 37 + candidate * 11 + key) % 200);
      group.entries.push_back({candidate, scores});
    }
    w.groups.push_back(group);
  }
  return w;
}

fixtures::LangDataDesc language() {
  fixtures::FrontEndData data;
  fixtures::Priors p;
  p.secondMoments.assign(39, 250000);
  p.means.assign(39, 0);
  data.priors = p;
  fixtures::Projection m;
  for (uint32_t o = 0; o < 24; ++o) {
    std::vector<int16_t> row(40);
    // The subtraction is unsigned and wraps, and the cast brings it back: a residue of 0 ends as
    // -4, so values run from -4 to 4.
    for (uint32_t i = 0; i < 40; ++i) row[i] = int16_t((o * 7 + i * 3) % 9 - 4);
    m.rows.push_back(row);
  }
  m.shifts[0] = 2;
  data.projection = m;
  data.warp = warpTables();
  fixtures::LangDataDesc d = fixtures::frontEndLangData(data, "ENU bench");
  d.languageCode = "ENU";
  d.transcriptionKind = "Broad";
  return d;
}

// Two seconds of pause, then two of tones, over and over.
std::vector<int16_t> audio() {
  std::vector<int16_t> s(kRate * kSeconds);
  uint32_t g = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    g = g * 1103515245u + 12345u;
    const double noise = double(int32_t(g >> 16) % 201 - 100);
    // Samples 0 to 31999 give 0, a pause; 32000 to 63999 give 1, tones.
    const bool speech = (i / (2 * kRate)) % 2 == 1;
    const double t = double(i) / kRate;
    const double voice = speech ? 6000 * std::sin(6.2831853 * 220 * t) + 2500 * std::sin(6.2831853 * 1330 * t) : 0;
    s[i] = int16_t(voice + noise);
  }
  return s;
}

long peakRssKb() {
  // The peak covers the whole process so far, including the generated audio and language data, and
  // does not fall when memory is freed.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_FrontEnd60s(benchmark::State& state) {
  if (OOC_INIT() != 0) {
    state.SkipWithError("cannot start the engine library");
    return;
  }
  const std::vector<uint8_t> block = fixtures::writeLangData(language());
  auto* lng = static_cast<LngObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(LngObject)));
  auto* fx = static_cast<FxObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(FxObject)));
  const FxParam bos{kFxBOSEnable, 1};
  // The chain stops at the first failure, so the front end is constructed only over a language
  // object that was built.
  if (LngObject_Con(lng, nullptr, ResourceHandle{nullptr, 0}, block.data(), uint32_t(block.size())) != 0 ||
      FxObject_Con(fx, nullptr, ResourceHandle{nullptr, 0}, 0, 6, lng) != 0 || fx->fxIface->SetParams(fx, &bos, 1) != 0) {
    state.SkipWithError("cannot build the front end");
  } else {
    const std::vector<int16_t> samples = audio();
    const DataSinkMethods& sink = fx->sinkIface->sink;
    for (auto _ : state) {
      sink.Start(fx);
      // 960,000 samples make exactly 5000 shifts of 192, with no remainder.
      for (size_t at = 0; at + kShift <= samples.size(); at += kShift) {
        uint32_t finished = 0, more = 0;
        FxEvent event{};
        // The length is in bytes, two per sample.
        sink.ProcessData(fx, samples.data() + at, 2 * kShift, &finished, &event, &more);
        // Fetches pending output with empty input until more is zero; the cap of 8 keeps the loop
        // finite if it stays set.
        for (int i = 0; more && i < 8; ++i) sink.ProcessData(fx, nullptr, 0, &finished, &event, &more);
      }
      sink.Stop(fx);
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
    state.counters["peak_rss_kb"] = double(peakRssKb());
  }
  HeapObject__Delete(fx);
  HeapObject__Delete(lng);
  OOC_TERMINATE();
}
BENCHMARK(BM_FrontEnd60s)->Unit(benchmark::kMillisecond);

}  // namespace
