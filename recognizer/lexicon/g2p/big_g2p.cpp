// BigG2P: transcription through a plug-in instance, one word at a time.
#include <cstring>

#include "recognizer/lexicon/g2p/g2p.h"

namespace {

// Transcribes one word at a time by passing it to a plug-in inside a message object and answering
// the block the plug-in adds. BigG2P_Con opens the plug-in instance and then the section;
// BigG2P_Transcribe builds the message and holds the section lock around the plug-in call; the
// result methods read the block it found. The object keeps one current message and the result
// belongs to it, so bytes answered earlier end with the next Transcribe, ReleaseResult or Term.
BigG2P* self(void* object) { return static_cast<BigG2P*>(object); }

// Counts at most one character past the limit, so an overlong word is noticed without scanning to
// its end: 1023 characters give 1023, while 1024 and 5000 both give 1024, which Transcribe
// refuses.
size_t wordLength(const char16_t* word) {
  size_t n = 0;
  while (word[n] && n <= kG2pLongestWord) ++n;
  return n;
}

// Copies the word with its NUL into the word block.
QxResult putWord(MessageObject* message, const char16_t* word, size_t length) {
  QxResult r = msg_AllocBlock(message, kG2pWordTag, kG2pWordCapacity);
  if (r != 0) return r;
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  r = msg_GetpBlock(message, kG2pWordTag, &block, &capacity);
  if (r != 0) return r;
  // Transcribe has limited length to 1023, so the word with its NUL fills at most the 1024 units
  // allocated.
  std::memcpy(block->data, word, (length + 1) * sizeof(char16_t));
  block->used = uint16_t(length);
  return 0;
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
constexpr ApiG2PClass BigG2P_Class = {
    {sizeof(BigG2P), &ApiG2P_Class.desc, "BigG2P"},
    ooc::heapSlotsWithTerm(BigG2P_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ApiG2P_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, BigG2P_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {BigG2P_Transcribe, BigG2P_GetResultLength, BigG2P_GetResultCount, BigG2P_GetResult, BigG2P_ReleaseResult,
     ApiG2P_GetTranscriptions, ApiG2P_FreeTranscriptions, ooc::abstractSlot<const char16_t*>,
     ApiG2P_GetPronunciationList, ApiG2P_FreePronunciationList, offsetof(ApiG2P, g2pIface)}};

const ClassDescriptor* BigG2P_GetClass(void) { return &BigG2P_Class.desc; }
#endif

QxResult BigG2P_Con(void* object, void* factory, ResourceHandle resource, const G2pPlugin* plugin) {
#if QX_EDITION_CE5
  // No ApiG2P level in this edition.
  QxResult r = AsrObject_Con(object, factory, resource);
#else
  QxResult r = ApiG2P_Con(object, factory, resource);
#endif
  if (r != 0) return r;
  BigG2P* s = self(object);
  // Term reads these fields, so they are set before the plug-in is called; a null instance and an
  // empty section mean nothing to close.
  s->plugin = plugin;
  s->instance = nullptr;
  s->result = nullptr;
  s->message = nullptr;
  s->resource = resource;
  s->section = SectionHandle{};
  g2p::installBigClass(s);
  if (!plugin) return qx::result(0x85F02006);
  void* instance = nullptr;
  r = plugin->ObjOpen(SafeHandle{nullptr, 0}, resource, &instance);
  if (r != 0) return r;
  s->instance = instance;
  r = srvspi_SecOpen(resource, kG2pSectionId, &s->section);
  if (r != 0) {
    plugin->ObjClose(s->instance);
    s->instance = nullptr;
    s->section = SectionHandle{};
  }
  return r;
}

QxResult BigG2P_Term(void* object) {
  BigG2P* s = self(object);
  QxResult r = BigG2P_ReleaseResult(object);
  if (r != 0) return r;
  if (s->instance) {
    r = s->plugin->ObjClose(s->instance);
    if (r != 0) return r;
    // Cleared once closed, so a Term repeated after a section failure does not close the instance
    // twice.
    s->instance = nullptr;
  }
  if (s->section.magic != 0) {
    r = srvspi_SecClose(&s->section);
    if (r != 0) return r;
  }
  return AsrObject_Term(object);
}

QxResult BigG2P_Transcribe(void* object, const char16_t* word) {
  BigG2P* s = self(object);
  // The previous result goes first, so even a refused word leaves no older transcription to be
  // taken for its answer.
  QxResult r = BigG2P_ReleaseResult(object);
  if (r != 0) return r;
  if (!word) return qx::result(0x85F02006);
  const size_t length = wordLength(word);
  if (length > kG2pLongestWord) return qx::result(0x85F02009);
  r = msg_ObjOpen(0, ooc::heapOf(object), &s->message);
  if (r != 0) return r;
  r = putWord(s->message, word, length);
  if (r != 0) return r;
  r = srvspi_SecLock(s->section);
  if (r != 0) return r;
  r = s->plugin->TranscribeBroadQxp(s->instance, s->message);
  // The unlock runs even when the plug-in failed; its own failure is returned only if the
  // transcription succeeded.
  const QxResult unlocked = srvspi_SecUnlock(s->section);
  if (r == 0) r = unlocked;
  if (r != 0) return r;
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  r = msg_GetpBlock(s->message, kG2pResultTag, &block, &capacity);
  if (r != 0) return r;
  if (!block) return qx::result(0x80E02014);
  s->result = block;
  return 0;
}

uint32_t BigG2P_GetResultLength(void* object, uint32_t) {
  const MessageBlock* b = self(object)->result;
  if (!b) return 0;
  // A plug-in's used count is trusted only as far as its block reaches.
  const uint32_t held = uint32_t(b->capacity) * b->elementSize;
  // With capacity 64, one-byte elements and a used count of 80, the answer is 64.
  return b->used < held ? b->used : held;
}

// Answers one even before a transcription; the length is then 0 and the data null.
uint32_t BigG2P_GetResultCount(void*) { return 1; }

const void* BigG2P_GetResult(void* object, uint32_t) {
  const MessageBlock* b = self(object)->result;
  return b ? b->data : nullptr;
}

QxResult BigG2P_ReleaseResult(void* object) {
  BigG2P* s = self(object);
  s->result = nullptr;
  if (!s->message) return 0;
  MessageObject* message = s->message;
  // Forgotten before the close, so a failed close is not tried again on the same message.
  s->message = nullptr;
  return msg_ObjClose(message);
}

int BigG2P_IsKindOf(void* object, uint32_t code) { return ooc::isKindOf<kTypeG2P, AsrObject_IsKindOf>(object, code); }

}  // extern "C"

#if !QX_EDITION_CE5
void g2p::installBigClass(BigG2P* s) {
  s->api.asr.baseIface = &BigG2P_Class.base;
  s->api.g2pIface = &BigG2P_Class.g2p;
  ooc::setClass(s, &BigG2P_Class);
}
#endif
