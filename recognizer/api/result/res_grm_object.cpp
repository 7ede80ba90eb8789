// ResGrmObject: a result over a grammar context: the engine result walked
// back into utterances of the grammars' words and tags by the result
// grammar, read through Result and ResGrm.
#include <cstring>
#include <string>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/result/result_object.h"

namespace {

ResGrmObject* self(void* object) { return static_cast<ResGrmObject*>(object); }

// kMaxKind bounds the engine's flag in build; GetType accepts a narrower set.
constexpr uint32_t kMaxKind = 3, kFalseRecognitionKind = 3, kLetterSearchMode = 3;
// Four characters without a NUL, copied as raw bytes into ResultInfo's tag.
constexpr char kGrammarTag[4] = {'J', 'B', 'O', 's'};

// Steps 2 to 6, after the engine result is taken.
QxResult build(ResGrmObject* s, void* context, uint32_t maxNBest, uint32_t time) {
  const LowLevelResult* engine = s->result.engineResult;
  if (!engine) return 0x85F02100;
  if (engine->flag > kMaxKind) return resultobject::kUnknownKind;
  // Only the hypothesis pointer is taken over, not the hypotheses, so the record is valid no
  // longer than the engine result.
  s->record = {engine->flag, engine->hypothesisCount, engine->hypotheses};
  const void* rec = s->result.recognizer;
  // Context kind 3 turns into the flag 1 for GrmResCreate, and any other kind into 0.
  const uint32_t mode = ooc::interfaceTable<RecIface>(rec)->GetContextKind(ooc::interfaceObject<RecIface>(rec));
  void* iface = context ? ooc::apiSlots(context).GetInterface(context, kCtxInterfaceId) : nullptr;
  if (!iface) return qx::result(0x85F02012);
  const CtxIface& ctx = ctxobject::ctx(iface);
  void* ctxObj = ctxobject::ctxObject(iface);
  GrmCtxHandle* grammarContext = ctx.GetGrammarContext(ctxObj);
  const QxResult r = GrmResCreate(grammarContext, maxNBest, &s->record, time, mode == kLetterSearchMode ? 1 : 0,
                                  &s->resultGrammar);
  // The grammar context is borrowed just for the creation and given back whether or not it
  // succeeded, so r is returned only after the release.
  if (grammarContext) ctx.ReleaseGrammarContext(ctxObj, grammarContext);
  return r;
}

// Which items a string takes.
enum class Select { kWords, kTags, kAllButGarbage };

// Words and tags are told apart by the tag field alone, so a garbage item without a tag still
// counts as a word. Only kAllButGarbage looks at the kind.
bool selected(const GrmResultItem& item, Select which) {
  switch (which) {
    case Select::kWords: return item.tag == 0;
    case Select::kTags: return item.tag != 0;
    default: return item.kind != kGrmResultGarbage;
  }
}

// Takes the first entry's text. An item without entries or text becomes an empty string, which
// still gets its separator in the joined text.
const char16_t* itemText(const GrmResultItem& item) {
  return item.entryCount && item.entries[0].text ? item.entries[0].text : u"";
}

// Makes two passes over the utterance with the same selection, one to measure and one to copy, so
// the second pass fits the size the first one found. The confidence is written before the buffer
// is looked at, so a size query or a too small buffer delivers it too.
QxResult text(ResGrmObject* s, uint32_t utterance, Select which, uint32_t* confidence, char16_t* out,
              uint32_t* size) {
  if (!size) return qx::result(0x85F02012);
  const GrmUtterance* u = nullptr;
  const QxResult r = GrmResGetUtterance(s->resultGrammar, utterance, &u);
  if (r != 0) return r;
  if (confidence) *confidence = u->confidence;
  uint64_t needed = 0;
  for (uint32_t i = 0; i < u->itemCount; ++i) {
    // The extra unit per item pays for the space before the next item or for the final NUL: "call"
    // and "home" need (4 + 1) * 2 twice, 20 bytes, which is nine characters and the terminator.
    if (selected(u->items[i], which)) needed += (std::char_traits<char16_t>::length(itemText(u->items[i])) + 1) * 2;
  }
  // An empty string still takes its NUL.
  const uint32_t bytes = needed < 2 ? 2u : needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(needed);
  if (!out || *size == 0) {
    *size = bytes;
    return 0;
  }
  if (*size < bytes) {
    *size = bytes;
    return resultobject::kBufferTooSmall;
  }
  char16_t* at = out;
  // A flag rather than i == 0, because the first items may be skipped by the selection.
  bool first = true;
  for (uint32_t i = 0; i < u->itemCount; ++i) {
    if (!selected(u->items[i], which)) continue;
    if (!first) *at++ = u' ';
    first = false;
    const char16_t* t = itemText(u->items[i]);
    const size_t n = std::char_traits<char16_t>::length(t);
    std::char_traits<char16_t>::copy(at, t, n);
    at += n;
  }
  *at = 0;
  *size = bytes;
  return 0;
}

}  // namespace

extern "C" {

// Fills the four Result slots that the base leaves abstract and adds the ResGrm methods behind
// them. GetInterface, IsKindOf and Term are overridden too, and each passes on to the ResultObject
// version.
constexpr ResGrmObjectClass ResGrmObject_Class = {
    {{sizeof(ResGrmObject), &ResultObject_Class.desc, "ResGrmObject"},
    ooc::heapSlotsWithTerm(ResGrmObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, ResGrmObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, ResGrmObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {ResGrmObject_GetNbrOfUtterances, ResGrmObject_GetType, ResGrmObject_GetInfo, ResGrmObject_GetWords,
     offsetof(ResultObject, resultIface)}},
    {ResGrmObject_GetString, ResGrmObject_GetTags, offsetof(ResGrmObject, resGrmIface)}};

const ClassDescriptor* ResGrmObject_GetClass(void) { return &ResGrmObject_Class.result.desc; }

// Takes the engine result through ResultObject_Init, then has build make the result grammar from
// it. A null resultGrammar beforehand lets Term tell whether there is one to destroy.
QxResult ResGrmObject_Con(void* object, void* owner, ResourceHandle resource, const void* recognizer,
                          void* context, uint32_t maxNBest, uint32_t time) {
  ResGrmObject* s = self(object);
  s->resGrmIface = &ResGrmObject_Class.resGrm;
  s->resultGrammar = nullptr;
  s->record = {};
  QxResult r = ResultObject_Init(object, owner, resource, recognizer, nullptr);
  // Set after ResultObject_Init, which writes the base's tables to the same fields.
  s->result.asr.baseIface = &ResGrmObject_Class.result.base;
  s->result.resultIface = &ResGrmObject_Class.result.result;
  ooc::setClass(object, &ResGrmObject_Class);
  if (r == 0) r = build(s, context, maxNBest, time);
  if (r != 0) {
    // The engine result goes back to the recognizer: nothing is held.
    ResGrmObject_Term(object);
    return r;
  }
  return 0;
}

// The result grammar goes first, since it was created over a record that points into the engine
// result the base then gives back. If destroying it fails, the engine result is kept and the error
// returned, so Term can be called again.
QxResult ResGrmObject_Term(void* object) {
  ResGrmObject* s = self(object);
  if (s->resultGrammar) {
    const QxResult r = GrmResDestroy(&s->resultGrammar);
    if (r != 0) return r;
    s->resultGrammar = nullptr;
  }
  return ResultObject_Term(object);
}

void* ResGrmObject_GetInterface(void* object, uint32_t id) {
  if (id == kResGrmInterfaceId) return &self(object)->resGrmIface;
  return ResultObject_GetInterface(object, id);
}

int ResGrmObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeGrammarResult, ResultObject_IsKindOf>(object, code);
}

QxResult ResGrmObject_GetNbrOfUtterances(void* object, uint32_t* count) {
  return GrmResGetNbrOfUtterances(self(object)->resultGrammar, count);
}

// Kinds 0 and 3 are the two with a type here; any other gives kUnknownKind and leaves *type as it
// was. The buffer result differs in taking 1 and 2 as normal.
QxResult ResGrmObject_GetType(void* object, uint32_t* type) {
  uint32_t kind = 0;
  const QxResult r = GrmResGetType(self(object)->resultGrammar, &kind);
  if (r != 0) return r;
  if (kind != 0 && kind != kFalseRecognitionKind) return resultobject::kUnknownKind;
  if (type) *type = kind == 0 ? kResultTypeNormal : kResultTypeFalseRecognition;
  return 0;
}

// On a bad utterance *info is left untouched, as it is cleared only after the lookup. The rule id
// and the items are the utterance's own pointers, not copies.
QxResult ResGrmObject_GetInfo(void* object, uint32_t utterance, ResultInfo* info) {
  if (!info) return qx::result(0x85F02012);
  const GrmUtterance* u = nullptr;
  const QxResult r = GrmResGetUtterance(self(object)->resultGrammar, utterance, &u);
  if (r != 0) return r;
  *info = ResultInfo{};
  // The utterance names its grammar by the owner value the grammar was
  // opened with: the grammar object's Grm interface.
  if (u->owner) {
    // The owner is an interface pointer, so it is turned back into the object before it is handed
    // out. Without an owner, grammar and tag keep their zeros.
    info->grammar = ooc::interfaceObject<GrmIface>(u->owner);
    std::memcpy(info->tag, kGrammarTag, sizeof kGrammarTag);
  }
  info->confidence = u->confidence;
  info->second = u->second;
  info->start = u->start;
  info->end = u->end;
  info->ruleId = u->ruleId;
  info->itemCount = u->itemCount;
  info->items = u->items;
  return 0;
}

// The three string methods differ only in the items they select; sizes, separators and error
// results come from text.
QxResult ResGrmObject_GetWords(void* object, uint32_t utterance, uint32_t* confidence, char16_t* words,
                               uint32_t* size) {
  return text(self(object), utterance, Select::kWords, confidence, words, size);
}

QxResult ResGrmObject_GetString(void* object, uint32_t utterance, uint32_t* confidence, char16_t* out,
                                uint32_t* size) {
  return text(self(object), utterance, Select::kAllButGarbage, confidence, out, size);
}

QxResult ResGrmObject_GetTags(void* object, uint32_t utterance, uint32_t* confidence, char16_t* out,
                              uint32_t* size) {
  return text(self(object), utterance, Select::kTags, confidence, out, size);
}

}  // extern "C"
