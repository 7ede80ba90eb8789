/*
 * Reads and writes the numbered blocks of a sentence message and reads parameters from their
 * container. Block contents are read through blockData, which hands out pointers into the message,
 * and written through writeBlock, which makes or grows the block first. The transcription uses
 * both: it plans the sentence from its text and markers, builds the phoneme string, rewrites
 * marker positions in place, stores its blocks and moves the text last.
 */
#include "platform/ttscore/core_message.h"

#include <cstring>
#include <vector>

#include "platform/ttscore/sentence_plan.h"

namespace ttscore {

// An elementSize of 0 accepts a block of any element size. The count is 0 whenever null comes
// back.
void* blockData(MessageObject* m, uint32_t tag, uint32_t elementSize, uint32_t* count) {
  *count = 0;
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  if (!m || msg_GetpBlock(m, tag, &block, &capacity) != 0 || !block || !block->data) return nullptr;
  if (elementSize != 0 && block->elementSize != elementSize) return nullptr;
  *count = block->used < block->capacity ? block->used : block->capacity;
  return block->data;
}

QxResult writeBlock(MessageObject* m, uint32_t tag, const void* data, uint32_t count, uint32_t elementSize) {
  // The block's used count has 16 bits.
  if (count > 0xFFFF) return kCoreBadArgument;
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  QxResult r = 0;
  // An empty write still asks for one element, so that the block exists afterwards with a used
  // count of 0.
  const uint32_t room = count ? count : 1;
  if (msg_GetpBlock(m, tag, &block, &capacity) != 0) {
    r = elementSize ? msg_AllocSizedBlock(m, tag, room, elementSize) : msg_AllocBlock(m, tag, room);
  } else if (capacity < count) {
    r = elementSize ? msg_ReallocSizedBlock(m, tag, room, elementSize) : msg_ReallocBlock(m, tag, room);
  }
  // Looked up again, since making or growing the block can change its address and capacity.
  if (r != 0 || (r = msg_GetpBlock(m, tag, &block, &capacity)) != 0) return r;
  if (count) std::memcpy(block->data, data, size_t(count) * block->elementSize);
  block->used = uint16_t(count);
  return 0;
}

std::string_view sentenceText(MessageObject* m) {
  uint32_t n = 0;
  const void* data = blockData(m, kSynthesisTag, 1, &n);
  if (!data) data = blockData(m, kTextTag, 1, &n);
  return data ? std::string_view(static_cast<const char*>(data), n) : std::string_view();
}

QxResult moveTextForSynthesis(MessageObject* m) {
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  if (msg_GetpBlock(m, kTextTag, &block, &capacity) != 0) return 0;
  // An old block 8 has to go first, or two blocks would claim the tag.
  if (msg_GetpBlock(m, kSynthesisTag, &block, &capacity) == 0) msg_FreeBlock(m, kSynthesisTag);
  return msg_SetTag(m, kTextTag, kSynthesisTag);
}

QxResult writeBroadTranscription(MessageObject* m, const WordTranscriber& transcribe) {
  uint32_t count = 0, textLength = 0;
  TtsegOutMarker* markers = sentenceMarkers(m, &count);
  const void* data = blockData(m, kTextTag, 1, &textLength);
  const std::string_view text(data ? static_cast<const char*>(data) : "", data ? textLength : 0);
  const Plan plan = planSentence(text, markers, count);
  std::string phonemes, word;
  std::vector<uint32_t> waiting;
  std::vector<bool> placed(count, false);
  for (const PlanItem& item : plan.items) {
    if (item.kind == PlanItem::kMarker) {
      // A marker waits for the next word that yields phonemes; a word left out keeps the list
      // waiting.
      waiting.push_back(item.marker);
      continue;
    }
    if (item.kind != PlanItem::kWord) continue;
    word.clear();
    if (!transcribe(item.word, &word) || word.empty()) continue;
    if (!phonemes.empty()) phonemes += ' ';
    // Taken after the blank: for words transcribed as "ab" and "cd" the string is "ab cd" and the
    // second word starts at 3.
    const uint32_t start = uint32_t(phonemes.size());
    phonemes += word;
    for (uint32_t i : waiting) {
      markers[i].outPos = start;
      markers[i].outLen = markers[i].type == kTtsegMarkerWord ? uint32_t(word.size()) : 0;
      placed[i] = true;
    }
    waiting.clear();
  }
  if (phonemes.size() > 0xFFFF) return kCoreBadArgument;
  for (uint32_t i = 0; i < count; ++i) {
    // Markers with no transcribed word after them point to the end of the phonemes.
    if (!placed[i]) markers[i].outPos = uint32_t(phonemes.size());
  }
  if (count) {
    // The first marker spans the whole transcription, whatever the loop gave it.
    markers[0].outPos = 0;
    markers[0].outLen = uint32_t(phonemes.size());
  }
  QxResult r = writeBlock(m, kPhonemeTag, phonemes.data(), uint32_t(phonemes.size()));
  if (r == 0 && count) {
    std::vector<uint8_t> zeros(phonemes.size(), 0);
    r = writeBlock(m, kCountTag, zeros.data(), uint32_t(zeros.size()));
    if (r == 0) r = msg_UpdateMarkerBlock(m, kCountTag);
  }
  // Comes last, so that a failed write leaves the text in block 6.
  if (r == 0) r = moveTextForSynthesis(m);
  return r;
}

long paramNumber(ParamContainer* c, const char* name, long fallback) {
  // Read in place: voice fonts ask for their parameters with every block
  // of audio.
  const void* value = nullptr;
  uint32_t size = 0;
  if (!c || paramc_ParamGet(c, name, &value, &size) != 0 || !value) return fallback;
  const auto* s = static_cast<const char*>(value);
  // The value may lack a terminating zero, so its stored size bounds the scan.
  const size_t n = strnlen(s, size);
  size_t i = 0;
  const bool negative = n > 0 && s[0] == '-';
  if (negative) ++i;
  if (i >= n) return fallback;
  long v = 0;
  for (; i < n; ++i) {
    // Testing v before it grows keeps the result at 1000000009 or less, which fits a 32-bit long.
    if (s[i] < '0' || s[i] > '9' || v > 100000000L) return fallback;
    v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

std::string paramText(ParamContainer* c, const char* name) {
  const void* value = nullptr;
  uint32_t size = 0;
  if (!c || paramc_ParamGet(c, name, &value, &size) != 0 || !value) return {};
  const auto* s = static_cast<const char*>(value);
  return std::string(s, strnlen(s, size));
}

}  // namespace ttscore
