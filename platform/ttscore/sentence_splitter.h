#pragma once
// The stand-in pre-processor's work on its text: one sentence at a time cut
// from the front of what it has read, with the sentence's text for the voice
// font and its markers (byte positions in the text read, positions in the
// sentence text). A sentence ends after a word ending in '.', '!' or '?', at
// an empty line, before a document-type or voice switch that follows text,
// or when it grows too long. Bookmarks become bookmark markers; a
// document-type switch at a sentence's start is a sentence of its own; a
// voice switch at a sentence's start becomes a voice-switch marker.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ttscore/core_text.h"
#include "sapi/synthesizer/ttseg/ttseg_marker.h"

namespace ttscore {

// Marker types of the sentence message and the value words of the
// sentence record.
enum : uint32_t { kMarkerPhrase = 512, kMarkerVoiceSwitch = 0x8002 };
inline constexpr uint32_t kDocumentSwitchValue = 2;  // subtype 2 in the low half

struct Sentence {
  enum Kind { kNone, kText, kDocumentSwitch } kind = kNone;
  std::string text;  // the sentence text (or the document type)
  std::vector<TtsegOutMarker> markers;  // the sentence record first
  std::string pool;  // voice names, each with its NUL
  size_t consumed = 0;  // bytes of the input the sentence took
};

class SentenceSplitter {
 public:
  // The marker types that are reported (the marker mode: a bit per type;
  // the sentence record always is).
  void setMarkerMode(uint32_t mode) { markerMode_ = mode; }
  // Back to the state of a fresh text.
  void reset();

  // Cuts the next sentence from the front of `text`, whose first byte is at
  // `base` in the input. kNone with consumed 0: more text is needed (never
  // when `atEnd`); kNone with consumed > 0: only blanks were taken.
  Sentence cut(std::string_view text, uint32_t base, bool atEnd);

  // Whether a sentence was cut since the last reset.
  bool cutAny() const { return cutAny_; }

 private:
  uint32_t markerMode_ = 0xFFFF;
  Prosody prosody_;
  bool spelling_ = false;
  bool cutAny_ = false;
  uint64_t consumedBefore_ = 0;  // bytes taken without a sentence, since the last reset
};

// Sentence text longer than this, or more markers, end the sentence at the
// next word.
inline constexpr size_t kLongestSentence = 4000;
inline constexpr size_t kMostMarkers = 1000;

}  // namespace ttscore
