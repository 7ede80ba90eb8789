// Data attachment: language data, the saved recognizer state and the
// extra-event blob, told apart by their first word; and the state blob the
// instance writes.
//
// The state blob is a saved state: {u32 4, u32 blob size, u32 input format,
// 128-byte language block, the scorer's state from byte 140}, in the
// writer's byte order. It is read back in either order (the words are
// told by the type word; the rest is bytes).
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kStateHeadBytes = 140, kStateLanguageAt = 12, kDefaultStateBytes = 8;

uint32_t load32(const void* p, bool swap) { return binblock::load32(static_cast<const unsigned char*>(p), swap); }

// The scorer's state size (event 39 without a buffer).
bool scorerStateBytes(RecognizerInstance* in, uint32_t* bytes) {
  *bytes = 0;
  return asr::post(in, 39, 0, asr::arg(bytes)) == 0;
}

void freeExtraEvents(RecognizerInstance* in) {
  heap_Free(in->heap, in->extraEventAccessor);
  in->extraEventAccessor = nullptr;
}

uint32_t detach(RecognizerInstance* in) {
  if (!in->langData) return kAsrOk;
  if (in->installedContext) asrspill_SetContext(in, nullptr, 0, nullptr);
  langdata_Close(in->heap, in->langData);
  in->langData = nullptr;
  in->data = nullptr;
  freeExtraEvents(in);
  if (asr::post(in, 95) != 0) return asr::failedStep(in);
  return kAsrOk;
}

uint32_t attachLanguage(RecognizerInstance* in, const CtxDataHandle* handle) {
  const auto* raw = static_cast<const unsigned char*>(handle->data);
  const BinBlockHeader h = binblock::hostHeader(raw);
  const uint64_t length = binblock::chunkAreaEnd(h);
  freeExtraEvents(in);
  if (in->installedContext) asrspill_SetContext(in, nullptr, 0, nullptr);
  if (in->langData) langdata_Close(in->heap, in->langData);
  in->data = nullptr;
  in->langData = length <= SIZE_MAX ? langdata_Open(in->heap, raw, size_t(length)) : nullptr;
  if (!in->langData) {
    // The old data is gone too: back to no data.
    if (in->system.state != kAsrStateNoData) asr::post(in, 95);
    in->system.outOfMemory = 1;
    return asr::fail(in, kAsrFailed);
  }
  const LangData* ld = in->langData;
  in->activationPenalty = int16_t(ld->slots.activation[0](ld));
  if (asr::post(in, 37, asr::arg(in->langData)) != 0) return asr::failedStep(in);
  in->sampleRate = ld->slots.sampleRate(ld);
  in->samplesPerFrame = ld->slots.frameShift(ld);
  if (asr::post(in, 85, asr::arg(&in->scoring)) != 0 || asr::post(in, 86, asr::arg(&in->scoring)) != 0) {
    return asr::failedStep(in);
  }
  in->data = const_cast<CtxDataHandle*>(handle);
  if (asr::post(in, 38) != 0) return asr::failedStep(in);
  return kAsrOk;
}

uint32_t restoreState(RecognizerInstance* in, const uint8_t* blob, bool swap) {
  const uint32_t size = load32(blob + 4, swap);
  if (size == kDefaultStateBytes) {
    // Without data the scorer has nothing but its default.
    if (!in->langData) return kAsrOk;
    return asr::post(in, 38) == 0 ? kAsrOk : asr::failedStep(in);
  }
  // Too short for its head and language block: nothing past its size word
  // may be read.
  if (size < kStateHeadBytes) return asr::fail(in, kAsrUnknownData);
  if (!in->langData) return asr::fail(in, kAsrLanguageMismatch);
  if (std::memcmp(blob + kStateLanguageAt, in->langData->slots.languageBlock(in->langData),
                  kCtxLanguageBlockBytes) != 0) {
    return asr::fail(in, kAsrLanguageMismatch);
  }
  uint32_t scorerBytes = 0;
  if (!scorerStateBytes(in, &scorerBytes)) return asr::failedStep(in);
  // The blob must hold exactly the scorer state this data gives.
  if (size != kStateHeadBytes + scorerBytes) return asr::fail(in, kAsrUnknownData);
  uint32_t offset = 0;
  if (asr::post(in, 38, asr::arg(blob + kStateHeadBytes), asr::arg(&offset)) != 0) return asr::failedStep(in);
  return kAsrOk;
}

uint32_t attachExtraEvents(RecognizerInstance* in, const void* blob) {
  freeExtraEvents(in);
  auto* a = static_cast<BlobAccessor*>(heap_Calloc(in->heap, 1, sizeof(BlobAccessor)));
  if (!a) {
    in->system.outOfMemory = 1;
    return asr::fail(in, kAsrOutOfMemory);
  }
  // The handle carries no length: the blob reaches as far as its own words
  // say. After the head, the list and the four values comes the table: one
  // word per list with its first bound, the end of the last list, then the
  // bounds; the end word is the table's last index.
  const auto* bytes = static_cast<const uint8_t*>(blob);
  const uint32_t listUnits = load32(bytes + 28, false);
  const size_t tableAt = 48 + 2 * ((size_t(listUnits) + 1) & ~size_t(1)) + 16;
  const uint32_t boundsAt = load32(bytes + tableAt, false);  // the list count plus one
  const size_t endWord = boundsAt ? load32(bytes + tableAt + 4 * (size_t(boundsAt) - 1), false) : 0;
  const size_t length = tableAt + 4 * (endWord + 1);
  if (ctxdata_InitBlobAccessor(a, blob, length) != kCtxOk) {
    heap_Free(in->heap, a);
    return asr::fail(in, kAsrUnknownData);
  }
  in->extraEventAccessor = a;
  return kAsrOk;
}

}  // namespace

extern "C" {

uint32_t asrspill_SetData(RecognizerInstance* in, const CtxDataHandle* handle) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!asr::inState(in, {kAsrStateNoData, kAsrStateNoContext, kAsrStateReady, 20})) {
    return asr::fail(in, kAsrWrongState);
  }
  // Whatever the data, a result of the old data is gone.
  asr::dropPendingResult(in);
  if (!handle) return detach(in);
  if (!handle->data) return asr::fail(in, kAsrNullArgument);
  const uint32_t type = load32(handle->data, false);
  if (type == kAsrDataLanguage || type == __builtin_bswap32(kAsrDataLanguage)) return attachLanguage(in, handle);
  if (type == kAsrDataStateBlob || type == __builtin_bswap32(kAsrDataStateBlob)) {
    return restoreState(in, static_cast<const uint8_t*>(handle->data), type != kAsrDataStateBlob);
  }
  if (type == kAsrDataExtraEvents) return attachExtraEvents(in, handle->data);
  return asr::fail(in, kAsrUnknownData);
}

uint32_t asrspill_GetStateData(RecognizerInstance* in, uint32_t, void* buffer, uint32_t* inOutSize) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!inOutSize) return asr::fail(in, kAsrNullArgument);
  uint32_t scorerBytes = 0;
  if (!scorerStateBytes(in, &scorerBytes)) return asr::failedStep(in);
  const uint32_t size = kStateHeadBytes + scorerBytes;
  const uint32_t room = *inOutSize;
  *inOutSize = size;
  if (!buffer) return kAsrOk;
  if (room < size) return asr::fail(in, kAsrFailed);
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t head[3] = {kAsrDataStateBlob, size, in->inputFormat};
  std::memcpy(out, head, sizeof head);
  std::memcpy(out + kStateLanguageAt, in->langData->slots.languageBlock(in->langData), kCtxLanguageBlockBytes);
  uint32_t offset = 0;
  if (asr::post(in, 39, asr::arg(out + kStateHeadBytes), asr::arg(&offset)) != 0) return asr::failedStep(in);
  return kAsrOk;
}

}  // extern "C"
