#pragma once
// Audio through a front end as the recognizer server's stream loop drives
// it (tools/decode/audio_feed.h), with every event Advance reported. Header
// only, so that tests that reach the engine only through its shared library
// use it too.
#include <cstdint>
#include <vector>

#include "tools/decode/audio_feed.h"

namespace qtest {

// What the front end and the recognizer behind it made of some audio.
struct Hearing {
  QxResult status = 0;           // the first failure of the audio calls
  uint32_t finished = 0;         // the front end's finish code
  std::vector<uint32_t> events;  // the flags of every event Advance reported
};

inline Hearing hearThrough(FrontEnd* fe, const std::vector<int16_t>& pcm) {
  Hearing h;
  const decode::AudioFeed f =
      decode::feedAudio(fe, pcm.data(), pcm.size(), [&](const FxEvent& e) { h.events.push_back(e.flags); });
  h.status = f.status;
  h.finished = f.finished;
  return h;
}

}  // namespace qtest
