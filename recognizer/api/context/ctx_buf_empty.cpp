// CtxBufObject_ConEmpty: an editable buffer context over the smallest
// image: a start and an end state, each with the boundary's string of one
// speech unit, the pause (unit 0), as a grammar context's ends carry it,
// and no transition yet.
#include <cstring>

#include "recognizer/api/context/ctx_buf_object.h"
#include "runtime/qx_heap.h"

using ctxbuf::self;

namespace {

// Byte offsets of the minimal image's parts.
enum : uint32_t {
  kHeaderWords = 46,
  kPoolAt = 184,      // the two strings: kind unit 1, the pause unit
  kItemTableAt = 192, // entry boundaries 3, 4, 5; item starts 0, 2, 4
  kFlagsAt = 216,     // start 1, end 2
  kBoundsAt = 220,    // successor bounds 3, 3, 3
};
static_assert(kBoundsAt + 12 == kCtxBufEmptyImageBytes);

constexpr uint16_t kSpeechUnitString = 1, kPauseUnit = 0;

constexpr uint32_t kSettings[4] = {700, 10000, 50, 50};
constexpr uint32_t kNoFurther = 0xFFFFFFFFu;

void put32(unsigned char* image, uint32_t at, uint32_t v) { std::memcpy(image + at, &v, 4); }
void put16(unsigned char* image, uint32_t at, uint16_t v) { std::memcpy(image + at, &v, 2); }

void writeImage(unsigned char* p, const uint8_t* languageBlock) {
  std::memset(p, 0, kCtxBufEmptyImageBytes);
  put32(p, 0, kCtxImageMark);
  put32(p, 4, kCtxBufEmptyImageBytes);
  std::memcpy(p + 8, languageBlock, kCtxLanguageBlockBytes);
  for (uint32_t i = 0; i < 4; ++i) put32(p, 4 * (34 + i), kSettings[i]);
  const uint32_t counts[] = {2 /* pool units */, 2 /* entries */, 2 /* items */, 0 /* links */,
                             0 /* start */,      1 /* end */,     kNoFurther,    0 /* flags */};
  for (uint32_t i = 0; i < 8; ++i) put32(p, 4 * (38 + i), counts[i]);
  static_assert(38 + 8 == kHeaderWords);
  const uint16_t pool[] = {kSpeechUnitString, kPauseUnit, kSpeechUnitString, kPauseUnit};
  for (uint32_t i = 0; i < 4; ++i) put16(p, kPoolAt + 2 * i, pool[i]);
  const uint32_t itemTable[] = {3, 4, 5, 0, 2, 4};
  for (uint32_t i = 0; i < 6; ++i) put32(p, kItemTableAt + 4 * i, itemTable[i]);
  put16(p, kFlagsAt, kCtxEntryStart);
  put16(p, kFlagsAt + 2, kCtxEntryEnd);
  for (uint32_t i = 0; i < 3; ++i) put32(p, kBoundsAt + 4 * i, 3);
}

QxResult build(CtxBufObject* s, LngObject* language, uint32_t withTexts, uint32_t withValues) {
  if (!language) return ctxbuf::kBadRecord;
  const HeapHandle heap = ooc::heapOf(s);
  s->editable = 1;
  s->textFlag = withTexts;
  if (!(s->image = heap_Alloc(heap, kCtxBufEmptyImageBytes))) return ctxbuf::kNoMemory;
  s->imageSize = kCtxBufEmptyImageBytes;
  writeImage(static_cast<unsigned char*>(s->image), LngObject_GetLanguageBlock(language));
  s->entryCount = 2;
  if (withValues) {
    if (!(s->values = static_cast<uint32_t*>(heap_Alloc(heap, 2 * sizeof(uint32_t))))) return ctxbuf::kNoMemory;
    s->values[0] = s->values[1] = kCtxBufNoValue;
  }
  if (withTexts) {
    if (!(s->texts = static_cast<const char16_t**>(heap_Alloc(heap, 2 * sizeof(char16_t*))))) return ctxbuf::kNoMemory;
    static const char16_t* const kNames[2] = {u".START", u".STOP"};
    QxResult r = ctxbuf::appendTexts(s, kNames, 2, s->texts);
    if (r != 0) return r;
  }
  return ctxbuf::createEngineContext(s);
}

}  // namespace

extern "C" {

QxResult CtxBufObject_ConEmpty(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                               LngObject* language, const char* dataVersion, uint32_t withTexts,
                               uint32_t withValues) {
  CtxBufObject* s = self(object);
  QxResult r = CtxObject_Init(object, owner, resource, resultFactory, language, dataVersion);
  ctxbuf::initFields(s);
  if (r == 0) r = build(s, language, withTexts, withValues);
  if (r != 0) CtxBufObject_Term(object);
  return r;
}

}  // extern "C"
