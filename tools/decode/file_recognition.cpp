#include "tools/decode/file_recognition.h"

#include <algorithm>

#include "tools/decode/audio_feed.h"
#include "tools/decode/lead_in.h"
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
  out.utterance = {uint32_t(from + h.start), uint32_t(from + h.end), h.timed, h.words, h.confidence, h.loopBetter};
  out.next = std::min(count, from + reached);
  out.speechEnded = fed.finished != kFxFinishedDataEnd && out.next < count;
  return out;
}

namespace {

// The front end alone over the samples, then its reset, from which the
// warp estimator chooses the speaker's warp. "" or what failed.
std::string warpPass(RecognitionRoad& road, const std::vector<int16_t>& samples) {
  std::string error = road.listenOnly(true);
  if (error.empty()) {
    const AudioFeed fed = feedAudio(road.frontEnd(), samples.data(), samples.size());
    if (fed.status) {
      road.frontEnd()->audioIface->Break(road.frontEnd());
      error = std::string(fed.stage) + " failed (" + hexWord(fed.status) + ")";
    }
  }
  const std::string back = road.listenOnly(false);
  if (error.empty()) error = back;
  if (error.empty()) error = road.chooseWarp();
  return error.empty() ? "" : "the warp's front-end pass: " + error;
}

// One pass of the recognizer over the samples: one stretch after the other
// (the first only when `firstOnly`) until the samples run out. Without
// begin-of-speech detection (`wordsOnly`) the recognizer hears every frame
// and finds words in the background alone: only words that the free loop of
// speech sounds does not beat are speech found.
void recognitionPass(RecognitionRoad& road, const std::vector<int16_t>& samples, bool firstOnly, bool wordsOnly,
                     FileRecognition* out) {
  out->error = road.restart();
  for (size_t from = 0; out->error.empty();) {
    Stretch s = recognizeStretch(road, samples.data(), samples.size(), from);
    if (!s.error.empty()) {
      out->error = s.error;
      break;
    }
    const bool speech = !wordsOnly || (!s.utterance.words.empty() && !s.utterance.loopBetter);
    if (s.heard && speech) out->utterances.push_back(std::move(s.utterance));
    // A start that read nothing would read nothing again.
    if (firstOnly || !s.speechEnded || s.next <= from) break;
    from = s.next;
  }
}

}  // namespace

// The file between a lead-in and a tail of its own background (lead_in.h),
// from the front end's state as set up (no warp or adaptation of an earlier
// file). With language data that has the warp estimator's tables the front
// end first hears it alone and its reset lets the estimator choose the
// speaker's warp; the restore without data each pass begins with keeps that
// warp. A file in which the end-pointer found no speech is heard once more
// with begin-of-speech detection off, which cannot change within a run.
FileRecognition recognizeFile(RecognitionRoad& road, const std::vector<int16_t>& samples, bool firstOnly) {
  const std::vector<int16_t> heard = withLeadInAndTail(samples);
  FileRecognition out;
  out.error = road.restoreSetUp();
  if (out.error.empty() && road.estimatesWarp()) out.error = warpPass(road, heard);
  if (out.error.empty()) recognitionPass(road, heard, firstOnly, false, &out);
  if (out.error.empty() && out.utterances.empty()) {
    out.error = road.beginOfSpeech(false);
    if (out.error.empty()) recognitionPass(road, heard, firstOnly, true, &out);
    const std::string back = road.beginOfSpeech(true);
    if (out.error.empty()) out.error = back;
  }
  if (!out.error.empty()) out.utterances.clear();
  // The spans in samples of the file itself.
  for (Utterance& u : out.utterances) {
    u.start = uint32_t(filePosition(samples, u.start));
    u.end = uint32_t(filePosition(samples, u.end));
  }
  return out;
}

}  // namespace decode
