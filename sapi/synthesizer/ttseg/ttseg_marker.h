#pragma once
// The marker record that the text-to-speech core reports with its audio
// (the element of message block 18 and of the adapter's marker buffer).
#include <cstdint>

extern "C" {

typedef struct TtsegOutMarker {
  uint32_t type;        // 1 sentence, 2 word, 4 phoneme, 8 bookmark, 16 skip, 512, 0x8002 voice switch
  uint32_t textPos;     // byte offset in the engine text
  uint32_t textLen;     // bytes
  uint32_t outPos;      // position in the sentence's processed text, or sample offset
  uint32_t outLen;
  uint32_t value;       // phoneme code (type 4, low 16 bits), bookmark index (type 8), subtype (type 16)
} TtsegOutMarker;
static_assert(sizeof(TtsegOutMarker) == 24);

enum {
  kTtsegMarkerSentence = 1,
  kTtsegMarkerWord = 2,
  kTtsegMarkerPhoneme = 4,
  kTtsegMarkerBookmark = 8,
  kTtsegMarkerSkip = 16,
};

}  // extern "C"
