#include "tools/decode/file_recognition.h"

#include <algorithm>

#include "tools/decode/audio_feed.h"
#include "tools/decode/recognition_road.h"

namespace decode {

Stretch recognizeStretch(RecognitionRoad& road, const int16_t* samples, size_t count, size_t from) {
  Stretch out;
  FrontEnd* fe = road.frontEnd();
  // The events' positions count samples from the start: the last of them
  // (the end of speech, the recognizer's result) is where the recognition
  // stopped reading. What the front end read beyond it, to make sure of the
  // end, is trailing silence, which the next start hears again.
  uint32_t reached = 0;
  const AudioFeed fed =
      feedAudio(fe, samples + from, count - from, [&](const FxEvent& e) { reached = std::max(reached, e.position); });
  if (fed.status) {
    out.error = std::string(fed.stage) + " failed (" + hexWord(fed.status) + ")";
    fe->audioIface->Break(fe);
    return out;
  }
  const RecognitionRoad::Heard h = road.heard();
  if (!h.error.empty()) {
    out.error = h.error;
    return out;
  }
  out.heard = h.any;
  out.utterance = {uint32_t(from + h.start), uint32_t(from + h.end), h.words, h.confidence, h.loopBetter};
  out.next = std::min(count, from + reached);
  out.speechEnded = fed.finished != kFxFinishedDataEnd && out.next < count;
  return out;
}

FileRecognition recognizeFile(RecognitionRoad& road, const std::vector<int16_t>& samples) {
  FileRecognition out;
  out.error = road.restart();
  for (size_t from = 0; out.error.empty();) {
    Stretch s = recognizeStretch(road, samples.data(), samples.size(), from);
    if (!s.error.empty()) {
      out.error = s.error;
      break;
    }
    if (s.heard) out.utterances.push_back(std::move(s.utterance));
    // A start that read nothing would read nothing again.
    if (!s.speechEnded || s.next <= from) break;
    from = s.next;
  }
  return out;
}

}  // namespace decode
