#pragma once
// 16-bit PCM through a front end as qolm-decode and the recognizer server's
// stream loop feed it: Start, then a second of audio at a time, each piece
// followed by Advance until the source wants more or a finish code comes;
// after the last piece NoMoreData and Advance until a finish code. Header
// only, so that tests that reach the engine only through its shared
// library feed it the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "recognizer/frontend/facade/front_end.h"
#include "runtime/qx_edition.h"

namespace decode {

struct AudioFeed {
  QxResult status = 0;          // the first failure
  const char* stage = nullptr;  // the call that failed ("Advance", ...)
  uint32_t finished = 0;        // the front end's finish code
};

// Advance calls allowed per supplied piece or after the end of input: far
// more than the frames of a piece, so only a front end that never finishes
// reaches it (0x85F02100).
inline constexpr int kMaxAdvances = 100000;
inline constexpr size_t kSupplyBytes = 32000;

// `onEvent` receives every event Advance reports (its flags not 0).
template <class OnEvent>
AudioFeed feedAudio(FrontEnd* fe, const int16_t* samples, size_t count, OnEvent onEvent) {
  const AudioSourceIface& as = *fe->audioIface;
  AudioFeed f;
  const auto failed = [&](const char* stage, QxResult r) {
    f.stage = stage;
    f.status = r;
    return r != 0;
  };
  const auto advance = [&](bool toTheEnd) {
    for (int calls = 0; calls < kMaxAdvances; ++calls) {
      FxEvent e{};
      uint32_t noMore = 0;
      if (failed("Advance", as.Advance(fe, &e, &f.finished, &noMore))) return false;
      if (e.flags) onEvent(e);
      if (f.finished || (noMore && !toTheEnd)) return true;
    }
    return !failed("Advance", qx::result(0x85f02100));
  };
  if (failed("Start", as.Start(fe))) return f;
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  const size_t size = 2 * count;
  for (size_t at = 0; at < size && !f.finished; at += kSupplyBytes) {
    const uint32_t n = uint32_t(std::min(kSupplyBytes, size - at));
    if (failed("SupplyData", as.SupplyData(fe, bytes + at, n)) || !advance(false)) return f;
  }
  if (!f.finished && !failed("NoMoreData", as.NoMoreData(fe))) advance(true);
  return f;
}

inline AudioFeed feedAudio(FrontEnd* fe, const int16_t* samples, size_t count) {
  return feedAudio(fe, samples, count, [](const FxEvent&) {});
}

}  // namespace decode
