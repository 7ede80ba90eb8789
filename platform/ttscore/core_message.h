#pragma once
// What the stand-in core components share of the sentence message and the
// parameter container: blocks read within what they hold and written
// through the runtime's message functions, the move of the sentence text
// into the block the voice font reads, the broad transcription of a
// sentence, and parameters read as numbers or text.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/qx_msg.h"
#include "runtime/qx_paramc.h"
#include "sapi/synthesizer/ttseg/ttseg_marker.h"

namespace ttscore {

enum : uint32_t {
  kTextTag = 6,
  kSynthesisTag = 8,
  kCountTag = 12,
  kPhonemeTag = 14,
  kMarkerTag = 18,
  kWordTag = 23,
  kPoolTag = 39,
  kChangeTag = 41,
  kChangeTextTag = 42,
};

// The block's data and element count (its used count, clamped to its
// capacity); null when it is absent or of another element size.
void* blockData(MessageObject* m, uint32_t tag, uint32_t elementSize, uint32_t* count);
// Writes count elements into the block (made or grown as needed).
QxResult writeBlock(MessageObject* m, uint32_t tag, const void* data, uint32_t count, uint32_t elementSize = 0);

// The text a voice font speaks: block 8, or block 6 when there is none.
std::string_view sentenceText(MessageObject* m);
inline TtsegOutMarker* sentenceMarkers(MessageObject* m, uint32_t* count) {
  return static_cast<TtsegOutMarker*>(blockData(m, kMarkerTag, sizeof(TtsegOutMarker), count));
}

// The grapheme-to-phoneme step of a speak: the sentence text moves from
// block 6 to block 8, where the voice font reads it (the glue moves it back
// after the synthesis).
QxResult moveTextForSynthesis(MessageObject* m);

// A broad transcription: each word's phonemes, blank-separated, into block
// 14; the markers' output positions become positions in that text (a word
// marker spans its word's phonemes) and block 12 counts the markers per
// position; the sentence text moves to block 8. The word transcriber
// answers false for a word it cannot transcribe (it is left out).
using WordTranscriber = std::function<bool(std::string_view word, std::string* phonemes)>;
QxResult writeBroadTranscription(MessageObject* m, const WordTranscriber& transcribe);

// A parameter as a decimal number (fallback when missing or not a number)
// or as text (empty when missing).
long paramNumber(ParamContainer* c, const char* name, long fallback);
std::string paramText(ParamContainer* c, const char* name);

// Result words of the stand-in components (reporter 0x8E0).
inline constexpr QxResult kCoreFailed = 0x8E002000;
inline constexpr QxResult kCoreBadArgument = 0x8E002007;
inline constexpr QxResult kCoreNoMemory = 0x8E00200A;
inline constexpr QxResult kCoreUnavailable = 0x8E002001;
// Synthesize on a sentence with nothing to say (error number 0x80B).
inline constexpr QxResult kCoreEmptySentence = 0x8E00280B;
inline constexpr QxResult kCoreNoMoreInput = 0x03002003;

}  // namespace ttscore
