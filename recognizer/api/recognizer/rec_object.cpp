// RecObject: the class, construction with the engine's owner callbacks and
// its data, Term, the status mapping and the methods that only read fields.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/recognizer/rec_object.h"
#include "recognizer/api/recognizer/rec_parts.h"
#include "recognizer/engine/asrspill/asrspill_segmenter.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

using recobject::self;

namespace {

constexpr uint32_t kExtraEventChunk = 0xA00;

// The user pointer is the RecObject that attachEngine passes to asrspill_Create.
RecObject* owner(AsrOwnerPair* pair) { return static_cast<RecObject*>(pair->user); }

// Callback 0: the utterance's end frame in absolute frames.
QxResult onEndFrame(uint32_t frame, AsrOwnerPair* pair) {
  RecObject* s = owner(pair);
  // The engine's frame number is relative to frameOffset: with an offset of 200, frame 35 is
  // stored as 235.
  s->endFrame = s->frameOffset + frame;
  return 0;
}

// Callback 2: the engine asks how to go on after statuses 0 to 2; the
// search restarts. Only the engine's segmenter branch asks, which this
// object never enters.
QxResult onStatusRequest(uint32_t status, AsrOwnerPair* pair, uint32_t) {
  // A status above 2 is accepted without a reply to the engine.
  if (status > 2) return 0;
  RecObject* s = owner(pair);
  return recobject::mapStatus(s, asrspill_Reply(s->engine, kAsrReplyContinue));
}

// Callback 3: every candidate of the N-best extraction is kept.
QxResult onCandidate(const uint32_t*, uint32_t, uint32_t* accept, AsrOwnerPair*) {
  *accept = 1;
  return 0;
}

// A callback's place in this list is its number; number 1 is left null.
const AsrOwnerCallbacks kCallbacks = {onEndFrame, nullptr, onStatusRequest, onCandidate};

// The plain recognizer has no notify interface and so never has rule changes waiting; RecGrmObject
// puts its own step in this slot.
QxResult noResync(void*) { return 0; }

// An unknown code also returns 0, so the caller has to look at ok and not at the index. Code 11,
// for example, gives kAsrInput11000.
uint32_t rateIndexOf(uint32_t rateCode, bool* ok) {
  *ok = true;
  switch (rateCode) {
    case 8: return kAsrInput8000;
    case 11: return kAsrInput11000;
    case 16: return kAsrInput16000;
    default: *ok = false; return 0;
  }
}

// Chunk 0xA00 of the language data: the extra-event blob, whose tables must
// lie inside the chunk.
QxResult findExtraEvents(const LngObject* language, const void** blob) {
  BinBlockReader reader;
  QxResult r = BinBlockReader_Con(&reader, language->data, language->size);
  void* payload = nullptr;
  uint32_t size = 0;
  if (r == 0) r = BinBlockReader_FindChunk(&reader, kExtraEventChunk, &payload, &size);
  BinBlockReader_Term(&reader);
  BlobAccessor check{};
  // The accessor is filled only to test the tables against the chunk's size and is then dropped. A
  // missing chunk, an empty payload and tables that do not fit all give the same failure.
  if (r != 0 || !payload || ctxdata_InitBlobAccessor(&check, payload, size) != kCtxOk) return recobject::kEngineFailed;
  *blob = payload;
  return 0;
}

// Construction steps 2 to 4.
QxResult attachEngine(RecObject* s) {
  const HeapHandle heap = OOC_GetHeap();
  s->engine = asrspill_Create(heap, &kCallbacks, s);
  if (!s->engine) {
    // The creator returns only a null pointer, so the reason is read from this global. A nonzero
    // value is reset once used, so that a later failure is not mistaken for this one.
    if (asrspill_LastCreateError == 0) return recobject::kEngineFailed;
    asrspill_LastCreateError = 0;
    return qx::result(0x8000200A);
  }
  // The failures from here on return with the engine, and perhaps data, already stored in the
  // object; RecObject_Con then calls RecObject_Term to undo them.
  uint32_t c = ctxdata_DataCreate(heap, s->language->data, &s->languageData);
  if (c != kCtxOk) return recobject::contextDataFailure(c);
  QxResult r = recobject::mapStatus(s, asrspill_SetData(s->engine, s->languageData));
  if (r != 0) return r;
  const void* blob = nullptr;
  if ((r = findExtraEvents(s->language, &blob)) != 0) return r;
  // The extra events are handed over after the language data, and a failure of either call is
  // reported as kNoMemory whatever its status was.
  if (ctxdata_DataCreate(heap, blob, &s->extraEvents) != kCtxOk ||
      asrspill_SetData(s->engine, s->extraEvents) != kAsrOk) {
    return recobject::kNoMemory;
  }
  return 0;
}

}  // namespace

extern "C" {

// SetContext and the resync step have slots of their own at the end, so a subclass can replace
// them while sharing the method table.
constexpr RecObjectClass RecObject_Class = {
    {sizeof(RecObject), &AsrObject_Class.desc, "RecObject"},
    ooc::heapSlotsWithTerm(RecObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, RecObject_GetInterface},
    {AsrObject_GetInfo, AsrObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, RecObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    recobject::kRecMethods,
    recobject::kSinkMethods,
    RecObject_SetContext,
    noResync};

const ClassDescriptor* RecObject_GetClass(void) { return &RecObject_Class.desc; }

QxResult RecObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t engineKind,
                       LngObject* language) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  RecObject* s = self(object);
  // Clearing starts at the first field behind the AsrObject part, because AsrObject_Con has
  // already filled that part.
  constexpr size_t kOwnFields = offsetof(RecObject, recIface);
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(RecObject) - kOwnFields);
  s->asr.baseIface = &RecObject_Class.base;
  s->recIface = &RecObject_Class.rec;
  s->sinkIface = &RecObject_Class.sink;
  s->maxNBest = kRecMaxNBestInitial;
  // With both at 1, samplePosition returns plain sample counts; the divisor must not be 0.
  s->timeMultiplier = s->timeDivisor = 1;
  s->language = language;
  ooc::setClass(object, &RecObject_Class);
  bool known = false;
  // Without a language object known stays false, so the check below refuses the call before
  // attachEngine reads the language's data.
  s->rateIndex = language ? rateIndexOf(language->rateCode, &known) : 0;
  if (engineKind != kRecEngineKind || !known) return recobject::kBadArgument;
  r = attachEngine(s);
  if (r != 0) {
    // Nothing stays: the creator frees the storage.
    RecObject_Term(object);
    return r;
  }
  return 0;
}

QxResult RecObject_Term(void* object) {
  RecObject* s = self(object);
  if (s->engine) {
    // The engine is made to drop its data before it is destroyed, and the data objects are
    // destroyed only after that, so it never holds data already freed.
    if (s->languageData) asrspill_SetData(s->engine, nullptr);
    const uint32_t status = asrspill_Destroy(s->engine);
    // If the engine will not go, the method stops with the pointer still set and the data still
    // allocated, so what the engine may be using stays valid.
    if (status != kAsrOk) return recobject::kEngineFailed;
    s->engine = nullptr;
  }
  // After a construction that failed early, one or both of these are still null from the clearing
  // in RecObject_Con.
  ctxdata_DataDestroy(s->extraEvents);
  ctxdata_DataDestroy(s->languageData);
  s->extraEvents = s->languageData = nullptr;
  heap_Free(OOC_GetHeap(), s->savedFrame);
  s->savedFrame = nullptr;
  s->savedFrameCapacity = s->savedFrameSize = 0;
  return AsrObject_Term(object);
}

void* RecObject_GetInterface(void* object, uint32_t id) {
  RecObject* s = self(object);
  // Callers get the address of the interface field within the object, from which the methods work
  // back to the object.
  if (id == kRecInterfaceId) return &s->recIface;
  if (id == kDataSinkInterfaceId) return &s->sinkIface;
  return AsrObject_GetInterface(object, id);
}

int RecObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeRecognizer, AsrObject_IsKindOf>(object, code);
}

uint32_t RecObject_GetContextKind(void* object) { return self(object)->searchMode; }

QxResult RecObject_Reserved17(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                              uintptr_t* out) {
  // The output is optional, and is set to 0 even though the call always answers kReserved.
  if (out) *out = 0;
  return recobject::kReserved;
}

const char* RecObject_GetLanguageName(void* object) {
  const LngObject* language = self(object)->language;
  return language ? lng::languageName(&language->lngIface) : nullptr;
}

QxResult RecObject_Reserved23(void* object, uint32_t option) {
  return recobject::mapStatus(self(object), asrspill_CheckOption(self(object)->engine, option));
}

QxResult RecObject_SetNamedData(void* object, const char* name, const void* data, uint32_t size) {
  // Every nonzero answer becomes kRefused; mapStatus is not used, so the engine's memory flag
  // plays no part here.
  return asrspill_SetNamedData(self(object)->engine, name, data, size) == 0 ? 0 : recobject::kRefused;
}

}  // extern "C"

namespace recobject {

QxResult mapStatus(const RecObject* s, uint32_t status) {
  // The memory flag is looked at first, so even a kAsrOk answer becomes kNoMemory while it is set.
  // The engine pointer may be null here, in which case the status alone decides.
  if (s->engine && s->engine->system.outOfMemory) return kNoMemory;
  if (status == kAsrOk) return 0;
  return status == kAsrOutOfMemory ? kNoMemory : kEngineFailed;
}

// Only the low 13 bits of the number are kept, so it cannot disturb the fixed part: 5 gives
// 0x85F02005, and so does 0x2005.
QxResult contextDataFailure(uint32_t number) { return qx::result(0x85F02000 | (number & 0x1FFF)); }

uint32_t samplePosition(const RecObject* s, uint32_t frame) {
  // The frame is turned into samples before scaling: frame 100 at 160 samples per frame is 16000,
  // which a multiplier of 1 and a divisor of 2 turn into 8000.
  return ooc_MulDiv(frame * s->samplesPerFrame, s->timeMultiplier, s->timeDivisor);
}

}  // namespace recobject
