#pragma once
// Audio through a front end as the recognizer server's stream loop drives
// it: supplied a second at a time with Advance until the source wants more,
// then its end and Advance until a finish code. Header only, so that tests
// that reach the engine only through its shared library use it too.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognizer/frontend/facade/front_end.h"

namespace qtest {

// What the front end and the recognizer behind it made of some audio.
struct Hearing {
  QxResult status = 0;           // the first failure of the audio calls
  uint32_t finished = 0;         // the front end's finish code
  std::vector<uint32_t> events;  // the flags of every event Advance reported
};

inline Hearing hearThrough(FrontEnd* fe, const std::vector<int16_t>& pcm) {
  const AudioSourceIface& as = *fe->audioIface;
  Hearing h;
  const auto advance = [&](bool toTheEnd) {
    for (int calls = 0; calls < 100000; ++calls) {
      FxEvent e{};
      uint32_t noMore = 0;
      if ((h.status = as.Advance(fe, &e, &h.finished, &noMore)) != 0) return;
      if (e.flags) h.events.push_back(e.flags);
      if (h.finished || (noMore && !toTheEnd)) return;
    }
  };
  if ((h.status = as.Start(fe)) != 0) return h;
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const size_t size = 2 * pcm.size();
  constexpr size_t kPiece = 32000;
  for (size_t at = 0; at < size && !h.finished && h.status == 0; at += kPiece) {
    if ((h.status = as.SupplyData(fe, bytes + at, uint32_t(std::min(kPiece, size - at)))) == 0) advance(false);
  }
  if (!h.finished && h.status == 0 && (h.status = as.NoMoreData(fe)) == 0) advance(true);
  return h;
}

}  // namespace qtest
