// The pre-processor's input callbacks. Text comes, in this order of
// preference, from the replay of speak from position, from what the
// pre-processor gave back (un-get), from the markup parser, or from the
// input source through the transcoder; the normal and markup sources keep
// what they serve for a later speak from position.
#include <cstring>

#include "runtime/qx_heap.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_speak.h"

namespace ttseg {

namespace {

constexpr uint32_t kKeptSlack = 10;

// Copies the piece out of a source and counts it as served.
void serve(Object* o, char* buffer, const char* from, uint32_t n, uint32_t capacity, bool withNul) {
  std::memcpy(buffer, from, n);
  if (withNul && n < capacity) buffer[n] = 0;
  o->inputServed += n;
  logText(o, "Text", buffer, n, n == capacity);
}

void freeUnget(Object* o) {
  heap_Free(o->record->heap, o->unget.buffer);
  o->unget = UnGetState{};
}

}  // namespace

void logText(Object* o, const char* label, const char* text, uint32_t length, bool full) {
  if (!loggerOf(o->record)) return;
  // The text is shown within its length only; a full buffer has no room
  // for a terminator, so its last three characters show as dots.
  const bool dots = full && length >= 3;
  const int visible = int(dots ? length - 3 : length);
  TTSEG_LOG(o->record, kLogText, "%s (%d) : %.*s%s", label, int(length), visible, text, dots ? "..." : "");
}

void keepText(Object* o, const char* text, uint32_t length) {
  SpeakFromPositionState& s = o->skip;
  if (length == 0) return;
  const uint64_t needed = uint64_t(s.keptLength) + length;
  if (needed + kKeptSlack > 0xFFFFFFFFu) return;
  auto* grown = static_cast<char*>(heap_Realloc(o->record->heap, s.keptText, size_t(needed + kKeptSlack)));
  if (!grown) return;  // the replay then ends where the kept text does
  std::memcpy(grown + s.keptLength, text, length);
  s.keptText = grown;
  s.keptLength = uint32_t(needed);
}

QxResult readInputSource(void* user, uint32_t* size, void* buffer, uint32_t capacity) {
  auto* o = static_cast<Object*>(user);
  uint32_t length = capacity;
  if (!o->input.read || o->input.read(o->input.user, &length, static_cast<char*>(buffer)) != 0) {
    *size = 0;
    return kNoMoreInput;
  }
  *size = length < capacity ? length : capacity;
  return 0;
}

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_GetInputText(void* user, uint32_t* length, void* out) {
  auto* o = static_cast<Object*>(user);
  ResourceRecord* record = o->record;
  TTSEG_LOG(record, kLogTrace, "Get Input Text : Begin");
  if (!length || !out) return qx::result(kNullPointer);
  auto* buffer = static_cast<char*>(out);
  const uint32_t capacity = *length;

  SpeakFromPositionState& s = o->skip;
  if (s.active && s.keptRead < s.keptLength) {
    const uint32_t rest = s.keptLength - s.keptRead;
    uint32_t n = 0;
    if (capacity > 0) n = rest < capacity ? rest : capacity - 1;
    if (capacity > 0) {
      std::memcpy(buffer, s.keptText + s.keptRead, n);
      buffer[n] = 0;
    }
    s.keptRead += n;
    o->inputServed += n;
    *length = n;
    logText(o, "Text", buffer, n, false);
    TTSEG_LOG(record, kLogTrace, "Get Input Text : End (Speak From Position)");
    return 0;
  }

  if (o->unget.active) {
    const uint32_t rest = o->unget.end - o->unget.read;
    const uint32_t n = rest < capacity ? rest : capacity;
    serve(o, buffer, o->unget.buffer + o->unget.read, n, capacity, true);
    o->unget.read += n;
    // Freed as soon as it is read out, so that "un-get text pending" means
    // there is some.
    if (o->unget.read >= o->unget.end) freeUnget(o);
    *length = n;
    TTSEG_LOG(record, kLogTrace, "Get Input Text : End (UnGet Text)");
    return 0;
  }

  if (o->markup) return markupInput(o, length, buffer);

  QxResult r = o->xcoder.table->Read(o->xcoder.object, readInputSource, o, length, buffer);
  if (r != 0) {
    *length = 0;
    TTSEG_LOG(record, kLogTrace, "Get Input Text : End (No More Text)");
    return kNoMoreInput;
  }
  const uint32_t n = *length < capacity ? *length : capacity;
  *length = n;
  keepText(o, buffer, n);
  serve(o, buffer, buffer, n, capacity, true);
  TTSEG_LOG(record, kLogTrace, "Get Input Text : End");
  return 0;
}

QxResult ttseg_UnGetInputText(void* user, uint32_t count, const void* given) {
  auto* o = static_cast<Object*>(user);
  const auto* text = static_cast<const char*>(given);
  TTSEG_LOG(o->record, kLogTrace, "UnGet Input");
  if (count == 0) return 0;
  if (!text) return qx::result(kNullPointer);
  logText(o, "UnGet Input Text", text, count, false);
  HeapHandle heap = o->record->heap;
  UnGetState& u = o->unget;
  if (u.active && u.read >= count) {
    u.read -= count;
  } else {
    const uint32_t rest = u.active ? u.end - u.read : 0;
    if (uint64_t(count) + rest + 1 > 0xFFFFFFFFu) return qx::result(kNoMemory);
    auto* fresh = static_cast<char*>(heap_Alloc(heap, size_t(count) + rest + 1));
    if (!fresh) return qx::result(kNoMemory);
    std::memcpy(fresh, text, count);
    if (rest) std::memcpy(fresh + count, u.buffer + u.read, rest);
    fresh[count + rest] = 0;
    heap_Free(heap, u.buffer);
    u = UnGetState{1, fresh, count + rest, 0};
  }
  o->inputServed = o->inputServed > count ? o->inputServed - count : 0;
  return 0;
}

QxResult ttseg_DictLookUp(void* user, const char* word, uint16_t* size, char* text) {
  auto* o = static_cast<Object*>(user);
  TTSEG_LOG(o->record, kLogText, "Dictionary Lookup : %.*s", int(word ? strnlen(word, 255) : 0), word ? word : "");
  if (!o->callbacks.dictLookUp) return qx::result(kFailed);
  return o->callbacks.dictLookUp(o->user, word, size, text);
}
