#pragma once
// What a stand-in voice font speaks of one sentence: its words, pauses and
// prosody changes in order, each marker of the sentence placed before the
// word it precedes. From an opening skip marker's position to the next
// closing one's nothing is heard: words, pauses and markers there are left
// out (prosody changes still count, for what follows).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ttscore/core_text.h"
#include "sapi/synthesizer/ttseg/ttseg_marker.h"

namespace ttscore {

struct PlanItem {
  enum Kind : uint8_t { kMarker, kWord, kPause, kProsody, kSpell, kEmphasis } kind = kWord;
  uint32_t marker = 0;       // kMarker: index in the sentence's marker list
  std::string_view word;     // kWord
  uint32_t pause = 0;        // kPause: milliseconds
  Prosody prosody;           // kProsody: in force from here on
  bool spelling = false;     // kSpell: spelling from here on, or not
};

struct Plan {
  std::vector<PlanItem> items;
  bool sounds = false;  // a word or a pause is heard
};

// The plan of a sentence text and its markers (block 18's records; skip
// markers, voice switches and nothing else are left out of the items).
Plan planSentence(std::string_view text, const TtsegOutMarker* markers, uint32_t count);

}  // namespace ttscore
