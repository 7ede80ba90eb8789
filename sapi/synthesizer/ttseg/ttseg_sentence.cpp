// The sentence step: the pre-processor cuts the next sentence into the
// message; a sentence that names a document type switches the pre-processor
// and the step goes on with the text after it; voice-switch markers switch
// the voice font before the sentence is synthesised.
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/common/msg_helpers.h"
#include "sapi/synthesizer/ttseg/ttseg_keys.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

constexpr size_t kLongestDocumentName = 56;
// Both limits leave out the terminator: the buffers below are one byte longer, and the length is
// checked before the copy.
constexpr size_t kLongestVoiceName = 50;

// True for empty text as well; a carriage return counts as content.
bool onlyBlanks(const char* text, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n') return false;
  }
  return true;
}

// The voice name at a string-pool offset, when the pool holds it whole.
bool poolName(const MessageBlock* pool, uint32_t used, uint32_t offset, const char** name, size_t* length) {
  // Refusing an offset at or past the end also keeps the subtraction below from wrapping.
  if (!pool || offset >= used) return false;
  const char* s = static_cast<const char*>(pool->data) + offset;
  const size_t n = strnlen(s, used - offset);
  if (n == used - offset) return false;  // no terminator inside the pool
  *name = s;
  *length = n;
  return true;
}

}  // namespace

// An element size of 0 accepts any block. On every null return the count is 0, and otherwise it is
// capped at the block's capacity, so callers can index up to it.
MessageBlock* blockOf(MessageObject* m, uint32_t tag, uint32_t elementSize, uint32_t* count) {
  *count = 0;
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  if (!m || msg_GetpBlock(m, tag, &block, &capacity) != 0 || !block) return nullptr;
  if (elementSize != 0 && block->elementSize != elementSize) return nullptr;
  *count = block->used < block->capacity ? block->used : block->capacity;
  return block;
}

// The state is read under the section lock, but it may be out of date as soon as the lock is
// released.
uint32_t runState(Object* o) {
  srvspi_SecExLock(o->section);
  const uint32_t state = stateOf(o);
  srvspi_SecExUnlock(o->section);
  return state;
}

QxResult nextSentenceAfterChanges(Object* o) {
  QxResult r = ttseg_NextSentence(o);
  // With a change pending, the end of input is only a pause: the change is applied and reading
  // goes on. Any other result leaves the loop.
  while (o->markup && r == kNoMoreInput && o->markup->changePending) {
    Markup* m = o->markup;
    if (m->handled == 1 || m->handled == 3) {
      if (ttseg_OpenParts(o, 0, nullptr, nullptr, kModeOverride) == 0) applyPendingModes(o);
      // Marked even when the open failed, so another pass does not open the same change again.
      m->handled = 99;
    }
    r = ttseg_NextSentence(o);
  }
  return r;
}

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_NextSentence(Object* o) {
  MessageObject* m = o->sentence;
  HeapHandle heap = o->record->heap;
  bool switched = false;
  uint64_t readAtSwitch = 0;
  for (;;) {
    tts::msg_ResetAll(m, heap);
    uint16_t word = 0;
    QxResult r = o->pp.table->Process(o->pp.instance, m, &word, 0);
    if (r != 0) {
      if (r == kNoMoreInput) o->textOffset = 0;
      return r;
    }
    uint32_t records = 0, textLength = 0, poolUsed = 0;
    TtsegOutMarker* list = markersOf(m, &records);
    // The code below reads record 0 unchecked and relies on it being the sentence marker.
    if (!list || records == 0 || list[0].type != kTtsegMarkerSentence) return qx::result(kFailed);
    MessageBlock* text = blockOf(m, kSentenceTextTag, 1, &textLength);
    MessageBlock* pool = blockOf(m, kStringPoolTag, 1, &poolUsed);
    const char* sentence = text ? static_cast<const char*>(text->data) : "";
    if (!text) textLength = 0;

    if (subtypeOf(list[0]) == kSubtypeDocumentSwitch) {
      // A pre-processor that names a document type again without having
      // read anything since the last switch would do so for ever.
      if (switched && o->inputServed <= readAtSwitch) return qx::result(kFailed);
      const size_t n = strnlen(sentence, textLength);
      if (n > kLongestDocumentName) return qx::result(kBadArgument);
      char name[kLongestDocumentName + 1];
      std::memcpy(name, sentence, n);
      name[n] = 0;
      char key[kSlotKeyBytes];
      if (!replaceDocumentType(o->pp.key, name, key, sizeof key)) return qx::result(kBadArgument);
      const TtsegOutMarker first = list[0];
      if ((r = ttseg_SwitchPreprocessor(o, key)) != 0) return r;
      // Positions restart with the text after the switch, so the offset adds up. A name at
      // position 0 with length 20 makes it 20, and a later marker at 5 is reported as 25.
      o->textOffset += first.textPos + first.textLen;
      switched = true;
      readAtSwitch = o->inputServed;
      continue;
    }

    // Record 0 is the sentence marker. The index stays put after a removal, because the next
    // record has moved into its place.
    for (uint32_t i = 1; pool && i < records;) {
      if (list[i].type != kMarkerVoiceSwitch) {
        ++i;
        continue;
      }
      const char* voice = nullptr;
      size_t n = 0;
      if (!poolName(pool, poolUsed, list[i].value, &voice, &n) || n > kLongestVoiceName)
        return qx::result(kBadArgument);
      char name[kLongestVoiceName + 1];
      std::memcpy(name, voice, n + 1);
      if ((r = ttseg_SwitchVoice(o, name)) != 0) return r;
      // With 5 records and a switch at index 2, records 3 and 4 move down and 4 remain.
      std::memmove(list + i, list + i + 1, (records - i - 1) * sizeof *list);
      --records;
      MessageBlock* block = nullptr;
      uint16_t capacity = 0;
      msg_GetpBlock(m, kMarkerTag, &block, &capacity);
      // The block must shrink too, or later readers would see the last record twice.
      block->used = uint16_t(records);
    }

    if (o->textOffset != 0) {
      for (uint32_t i = 0; i < records; ++i) list[i].textPos += o->textOffset;
    }
    // Cleared only now, so that voice switches in a blank sentence still take effect.
    if (textLength == 0 || onlyBlanks(sentence, textLength)) tts::msg_ResetContent(m, heap);
    return 0;
  }
}
