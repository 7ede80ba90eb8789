// ResBufObject: a result over a buffer context, read from the engine's
// result record and named through the context's text and value tables.
#include "recognizer/api/result/res_buf_object.h"

#include <cstring>
#include <string>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_buf_iface.h"
#include "runtime/qx_heap.h"

namespace {

ResBufObject* self(void* object) { return static_cast<ResBufObject*>(object); }

// The three names share one bit pattern but serve different fields: a frame position, a state
// index and a table value.
constexpr uint32_t kNoPosition = 0xFFFFFFFFu, kNoIndex = 0xFFFFFFFFu, kNoValue = 0xFFFFFFFFu;
constexpr uint32_t kFalseRecognitionKind = 3;

const LowLevelResult& engine(const ResBufObject* s) { return *s->result.engineResult; }

// The words of a hypothesis are its items between the two boundary items;
// a hypothesis of fewer than two items has none.
uint32_t wordCount(const AsrHypothesis& h) { return h.itemCount >= 2 ? h.itemCount - 2 : 0; }
// Skips the leading boundary item: with five items wordCount gives 3, and words 0 to 2 are items 1
// to 3. The index is not checked here, so callers must stay below wordCount.
const AsrItem& word(const AsrHypothesis& h, uint32_t i) { return h.items[i + 1]; }

// Shifts a frame position by the result's time offset: with an offset of 100, position 25 becomes
// 125. The marker 0xFFFFFFFF passes unchanged, since adding to it would wrap round to an ordinary
// small position.
uint32_t offset(const ResBufObject* s, uint32_t position) {
  return position == kNoPosition ? position : position + s->timeOffset;
}

// The context's tables as its CtxBuf interface hands them out now.
struct Tables {
  const char16_t* const* texts = nullptr;
  uint32_t textCount = 0;
  const uint32_t* values = nullptr;
  uint32_t valueCount = 0;

  // Asks the context afresh for each Tables object, so a method works on the tables as they are at
  // its call. The pointers are borrowed from the context. The context must answer the CtxBuf
  // interface, which the constructor checked before storing it.
  explicit Tables(const ResBufObject* s) {
    const void* iface = ooc::interfaceOf(s->context, kCtxBufInterfaceId);
    const CtxBufIface& t = *ooc::interfaceTable<CtxBufIface>(iface);
    void* context = ooc::interfaceObject<CtxBufIface>(iface);
    t.GetTexts(context, &texts, &textCount);
    t.GetValues(context, &values, &valueCount);
  }
  // A state beyond a table is named as a state outside it.
  const char16_t* text(uint32_t state) const { return texts && state < textCount ? texts[state] : nullptr; }
  uint32_t value(uint32_t state) const { return values && state < valueCount ? values[state] : kNoValue; }
};

// Both limits count: with five hypotheses and maxNBest 3, utterances 0 to 2 pass and 3 gives
// kBadIndex. A pass also proves that the hypothesis array has the entry, which the callers rely on
// when they index it.
QxResult checkIndex(const ResBufObject* s, uint32_t utterance) {
  if (utterance >= engine(s).hypothesisCount || utterance >= s->maxNBest) return resbuf::kBadIndex;
  return 0;
}

// The record of a hypothesis in one block: the nine words, the word
// records, their alternatives.
ResultInfo* buildRecord(const ResBufObject* s, const AsrHypothesis& h) {
  const uint32_t words = wordCount(h);
  uint64_t alternatives = 0;
  for (uint32_t i = 0; i < words; ++i) alternatives += word(h, i).alternativeCount;
  // Summed in 64 bits so that large counts cannot wrap before the limit check below.
  const uint64_t bytes =
      sizeof(ResultInfo) + uint64_t(words) * sizeof(GrmResultItem) + alternatives * sizeof(GrmResultEntry);
  if (bytes > 0x7FFFFFFFu) return nullptr;
  // The zeroed block leaves grammar, tag and ruleId empty, as the code below sets none of them.
  auto* block = static_cast<unsigned char*>(heap_Calloc(ooc::heapOf(s), 1, size_t(bytes)));
  if (!block) return nullptr;
  auto* info = reinterpret_cast<ResultInfo*>(block);
  auto* items = reinterpret_cast<GrmResultItem*>(block + sizeof(ResultInfo));
  auto* entries = reinterpret_cast<GrmResultEntry*>(items + words);
  const Tables tables(s);
  info->confidence = uint32_t(h.confidence);
  info->second = uint32_t(h.score);
  info->start = offset(s, h.start);
  info->end = offset(s, h.end);
  info->itemCount = words;
  info->items = items;
  for (uint32_t i = 0; i < words; ++i) {
    const AsrItem& w = word(h, i);
    // The item takes the current entries pointer before the inner loop advances it, so each item
    // points at its own first alternative.
    items[i] = GrmResultItem{entries, offset(s, w.start), offset(s, w.end), 0, 0, w.alternativeCount};
    for (uint32_t a = 0; a < w.alternativeCount; ++a) {
      const AsrAlternative& alt = w.alternatives[a];
      *entries++ = GrmResultEntry{tables.value(alt.word), tables.text(alt.word), 0, uint32_t(alt.confidence),
                                  uint32_t(alt.score)};
    }
  }
  return info;
}

// A word without alternatives yields 0xFFFFFFFF. That is below no possible table count, so
// Tables::text answers null for it and GetWords treats it as an empty word.
uint32_t firstState(const AsrItem& w) { return w.alternativeCount ? w.alternatives[0].word : kNoIndex; }

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
// The nesting follows the inheritance, with the ResultObject part first and the ResBuf methods
// after it. Each offset entry tells where the interface field lies in the object, which is how a
// method called through an interface gets back to the object.
constexpr ResBufObjectClass ResBufObject_Class = {
    {{sizeof(ResBufObject), &ResultObject_Class.desc, "ResBufObject"},
     ooc::heapSlotsWithTerm(ResBufObject_Term),
     {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ResBufObject_GetInterface},
     {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, ResBufObject_IsKindOf,
      offsetof(AsrObject, baseIface)},
     {ResBufObject_GetNbrOfUtterances, ResBufObject_GetType, ResBufObject_GetInfo, ResBufObject_GetWords,
      offsetof(ResultObject, resultIface)}},
    {ResBufObject_GetWordValues, offsetof(ResBufObject, resBufIface)}};

const ClassDescriptor* ResBufObject_GetClass(void) { return &ResBufObject_Class.result.desc; }

void* ResBufObject_GetInterface(void* object, uint32_t id) {
  if (id == kResBufInterfaceId) return &self(object)->resBufIface;
  return ResultObject_GetInterface(object, id);
}
#endif

// The fields are cleared before anything can fail, so that Term finds no records to free on the
// error path. The context is stored last, once it is known to answer CtxBuf.
QxResult ResBufObject_Con(void* object, void* owner, ResourceHandle resource, const void* recognizer, void* context,
                          uint32_t maxNBest, uint32_t timeOffset) {
  ResBufObject* s = self(object);
  s->resBufIface = nullptr;
  s->context = nullptr;
  s->records = nullptr;
  s->recordCount = 0;
  s->maxNBest = maxNBest;
  s->timeOffset = timeOffset;
  void* undecorated = context ? reinterpret_cast<void*>(ooc::reserved1(context)) : nullptr;
  QxResult r = ResultObject_Init(object, owner, resource, recognizer, nullptr);
  // Must follow ResultObject_Init, which installs the base class and its interface tables.
  resbuf::installResBufClass(s);
  if (r == 0 && !s->result.engineResult) r = 0x85F02100;
  if (r == 0 && (!undecorated || !ooc::interfaceOf(undecorated, kCtxBufInterfaceId)))
    r = qx::result(0x80002007);
  if (r != 0) {
    ResBufObject_Term(object);
    return r;
  }
  s->context = undecorated;
  return 0;
}

// Frees the records while the object is still whole, then lets the base hand back the engine
// result. The pointer and count are cleared because the base may return an error and leave the
// object standing; a repeated Term then frees nothing twice.
QxResult ResBufObject_Term(void* object) {
  ResBufObject* s = self(object);
  for (uint32_t i = 0; i < s->recordCount; ++i) heap_Free(ooc::heapOf(s), s->records[i]);
  heap_Free(ooc::heapOf(s), s->records);
  s->records = nullptr;
  s->recordCount = 0;
  return ResultObject_Term(object);
}

int ResBufObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeBufferResult, ResultObject_IsKindOf>(object, code);
}

// The smaller of the hypothesis count and maxNBest, the same limits checkIndex applies.
QxResult ResBufObject_GetNbrOfUtterances(void* object, uint32_t* count) {
  const ResBufObject* s = self(object);
  if (!count) return resbuf::kNullPointer;
  const uint32_t n = engine(s).hypothesisCount;
  *count = n < s->maxNBest ? n : s->maxNBest;
  return 0;
}

QxResult ResBufObject_GetType(void* object, uint32_t* type) {
  const uint32_t kind = engine(self(object)).flag;
  if (type && kind < kFalseRecognitionKind) *type = kResultTypeNormal;
  if (type && kind == kFalseRecognitionKind) *type = kResultTypeFalseRecognition;
  return 0;
}

QxResult ResBufObject_GetInfo(void* object, uint32_t utterance, ResultInfo* info) {
  ResBufObject* s = self(object);
  if (!info) return resbuf::kNullPointer;
  *info = ResultInfo{};
  QxResult r = checkIndex(s, utterance);
  if (r != 0) return r;
  // The array is sized by all hypotheses, not by maxNBest, and starts with null slots. The count
  // is set only after the allocation succeeds, so Term's loop matches the array.
  if (!s->records) {
    const uint32_t n = engine(s).hypothesisCount;
    s->records = static_cast<ResultInfo**>(heap_Calloc(ooc::heapOf(s), n, sizeof(ResultInfo*)));
    if (!s->records) return resbuf::kNoMemory;
    s->recordCount = n;
  }
  // Built at the first request and kept until Term. A failed build leaves the slot null, so a
  // later call tries again. The caller receives a copy of the ResultInfo whose items still point
  // into the kept record.
  if (!s->records[utterance]) {
    s->records[utterance] = buildRecord(s, engine(s).hypotheses[utterance]);
    if (!s->records[utterance]) return resbuf::kNoMemory;
  }
  *info = *s->records[utterance];
  return 0;
}

QxResult ResBufObject_GetWords(void* object, uint32_t utterance, uint32_t* score, char16_t* words, uint32_t* size) {
  const ResBufObject* s = self(object);
  QxResult r = checkIndex(s, utterance);
  if (r != 0) return r;
  if (!size) return resbuf::kNullPointer;
  const Tables tables(s);
  if (!tables.texts) return resbuf::kNoTexts;
  const AsrHypothesis& h = engine(s).hypotheses[utterance];
  const uint32_t n = wordCount(h);
  uint64_t needed = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const char16_t* t = tables.text(firstState(word(h, i)));
    // Each word takes its UTF-16 units plus one for the space or NUL after it: "go" and "on" need
    // 6 + 6 = 12 bytes, the six units of "go on" with its terminator. A word without text still
    // takes 2 bytes.
    needed += (t ? std::char_traits<char16_t>::length(t) : 0) * 2 + 2;
  }
  if (needed > 0xFFFFFFFFu) return resbuf::kNoMemory;
  // The words go in only when all of them fit: a caller never reads a cut
  // string without its terminator.
  if (words && n && needed <= *size) {
    char16_t* at = words;
    for (uint32_t i = 0; i < n; ++i) {
      const char16_t* t = tables.text(firstState(word(h, i)));
      const size_t units = t ? std::char_traits<char16_t>::length(t) : 0;
      if (units) std::char_traits<char16_t>::copy(at, t, units);
      at += units;
      *at++ = u' ';
    }
    // Turns the space after the last word into the terminator; n is not zero here, so there is
    // one.
    at[-1] = 0;
  }
  *size = uint32_t(needed);
  // This is the hypothesis's confidence, which GetInfo reports as confidence; its score field
  // appears there as second.
  if (score) *score = uint32_t(h.confidence);
  return 0;
}

QxResult ResBufObject_GetWordValues(void* object, uint32_t utterance, uint32_t* score, uint32_t* values,
                                    uint32_t* size) {
  const ResBufObject* s = self(object);
  QxResult r = checkIndex(s, utterance);
  if (r != 0) return r;
  if (!size) return resbuf::kNullPointer;
  const AsrHypothesis& h = engine(s).hypotheses[utterance];
  // Four bytes per word, so three words need 12. The result is 0 even when the buffer is too
  // small, and a caller must compare the returned size with its own to know whether values were
  // written.
  const uint64_t needed = uint64_t(wordCount(h)) * 4;
  if (values && *size >= needed) {
    for (uint32_t i = 0; i < wordCount(h); ++i) values[i] = firstState(word(h, i));
  }
  *size = uint32_t(needed);
  if (score) *score = uint32_t(h.confidence);
  return 0;
}

}  // extern "C"

#if !QX_EDITION_CE5
// Replaces the class and interface tables that ResultObject_Init installed; until this runs, calls
// through the Result interface reach the abstract slots of the base.
void resbuf::installResBufClass(ResBufObject* s) {
  s->result.asr.baseIface = &ResBufObject_Class.result.base;
  s->result.resultIface = &ResBufObject_Class.result.result;
  s->resBufIface = &ResBufObject_Class.resBuf;
  ooc::setClass(s, &ResBufObject_Class);
}
#endif
