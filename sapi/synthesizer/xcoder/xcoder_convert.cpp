// Conversion by kind, with the per-output-byte map of input offsets built
// from the transliterators' own maps.
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/xcoder/xcoder_object.h"

namespace xcoder {

namespace {

constexpr uint32_t kTooSmall = 9;

bool tooSmall(QxResult r) { return (r & 0x80000000u) && qx::resultNumber(r) == qx::generic(kTooSmall); }

// A heap array of n entries (at least one), or null.
int32_t* entries(HeapHandle heap, uint64_t n) {
  return static_cast<int32_t*>(heap_Alloc(heap, size_t((n ? n : 1) * sizeof(int32_t))));
}

// Output bytes of FromUnicode from its map (two entries per input
// character, the output offset or -1): each byte gets the offset of its
// character's first input byte.
void mapFromUnicode(const int32_t* xmap, uint32_t chars, uint32_t produced, int32_t* outMap,
                    const int32_t* inputOf = nullptr) {
  for (uint32_t i = 0; i < chars; ++i) {
    const int32_t start = xmap[2 * i];
    if (start < 0) continue;
    uint32_t end = produced;
    for (uint32_t j = i + 1; j < chars; ++j) {
      if (xmap[2 * j] >= 0) {
        end = uint32_t(xmap[2 * j]);
        break;
      }
    }
    const int32_t input = inputOf ? inputOf[i] : int32_t(2 * i);
    for (uint32_t b = uint32_t(start); b < end && b < produced; ++b) outMap[b] = input;
  }
}

// Input offsets of the characters Utf16ToUcs2 kept (its map: the input index
// of each kept character, -1 -1 for a dropped pair).
uint32_t keptInputs(const int32_t* xmap, uint32_t entryCount, int32_t* inputOf) {
  uint32_t kept = 0;
  for (uint32_t e = 0; e < entryCount; ++e) {
    if (xmap[e] >= 0) inputOf[kept++] = 2 * xmap[e];
  }
  return kept;
}

// Output bytes of ToUnicode: its map has one entry per decoded unit (the
// output character) and -1 for each byte it could not decode, but not the
// units' lengths. When every byte gave a character the entry index is the
// byte offset; otherwise each character's unit is decoded again from its
// first byte alone, which gives nothing for the lead byte of a two-byte unit.
void mapToUnicode(const XlitSizedInterface* t, const uint8_t* in, uint32_t used, const int32_t* xmap,
                  uint32_t produced, int32_t* outMap) {
  const uint32_t chars = produced / 2;
  const bool oneBytePerChar = chars == used;
  uint32_t pos = 0;
  for (uint32_t e = 0; pos < used; ++e) {
    if (xmap[e] < 0) {
      ++pos;
      continue;
    }
    uint32_t length = 1;
    if (!oneBytePerChar) {
      char16_t probe[2];
      uint32_t n = 1, outBytes = sizeof probe;
      t->ToUnicode(in + pos, &n, probe, &outBytes, nullptr);
      if (outBytes == 0) length = 2;
    }
    const uint32_t c = uint32_t(xmap[e]);
    if (c < chars) outMap[2 * c] = outMap[2 * c + 1] = int32_t(pos);
    pos += length;
  }
}

}  // namespace

QxResult convert(Object* o, const uint8_t* in, uint32_t* inBytes, uint8_t* out, uint32_t* outBytes,
                 int32_t* outMap) {
  const XlitSizedInterface* t = o->xlit;
  if (!t) return qx::result(0x88102007);
  const uint32_t available = *inBytes;
  // Every entry of the transliterators' maps is written, for each input
  // byte at the most.
  int32_t* xmap = outMap ? entries(o->heap, uint64_t(available) + 2) : nullptr;
  if (outMap && !xmap) return qx::result(0x8810200A);
  QxResult r = 0;
  switch (o->kind) {
    case kUcsToPage:
      r = t->FromUnicode(in, inBytes, out, outBytes, xmap);
      if (outMap && !(r & 0x80000000u)) mapFromUnicode(xmap, *inBytes / 2, *outBytes, outMap);
      break;
    case kPageToUcs:
      r = t->ToUnicode(in, inBytes, out, outBytes, xmap);
      if (outMap && !(r & 0x80000000u)) mapToUnicode(t, in, *inBytes, xmap, *outBytes, outMap);
      break;
    case kUtf16ToUcs:
      r = t->Utf16ToUcs2(in, inBytes, out, outBytes, xmap);
      if (outMap && !(r & 0x80000000u)) {
        int32_t* inputOf = entries(o->heap, available / 2);
        if (!inputOf) {
          r = qx::result(0x8810200A);
          break;
        }
        const uint32_t kept = keptInputs(xmap, *inBytes / 2, inputOf);
        for (uint32_t c = 0; c < kept && 2 * c + 1 < *outBytes; ++c) outMap[2 * c] = outMap[2 * c + 1] = inputOf[c];
        heap_Free(o->heap, inputOf);
      }
      break;
    case kUtf16ToPage: {
      // UTF-16 to UCS-2 into a buffer of its own, then to the code page.
      uint32_t tempBytes = (available / 2 + 1) * 2;
      auto* temp = static_cast<uint8_t*>(heap_Alloc(o->heap, tempBytes));
      int32_t* inputOf = outMap ? entries(o->heap, available / 2) : nullptr;
      int32_t* pageMap = outMap ? entries(o->heap, available + 2) : nullptr;
      if (!temp || (outMap && (!inputOf || !pageMap))) {
        r = qx::result(0x8810200A);
      } else {
        r = t->Utf16ToUcs2(in, inBytes, temp, &tempBytes, xmap);
        if (!(r & 0x80000000u)) {
          uint32_t ucsUsed = tempBytes;
          const QxResult step1 = r;
          r = t->FromUnicode(temp, &ucsUsed, out, outBytes, pageMap);
          if (outMap && !(r & 0x80000000u)) {
            keptInputs(xmap, *inBytes / 2, inputOf);
            mapFromUnicode(pageMap, ucsUsed / 2, *outBytes, outMap, inputOf);
          }
          if (r == 0) r = step1;
        }
      }
      heap_Free(o->heap, temp);
      heap_Free(o->heap, inputOf);
      heap_Free(o->heap, pageMap);
      break;
    }
    default:
      r = qx::result(0x88102007);
  }
  heap_Free(o->heap, xmap);
  // With no output buffer the call only asked for the size.
  if (!out && tooSmall(r)) r = 0;
  return r;
}

}  // namespace xcoder

using namespace xcoder;

extern "C" QxResult xcoder_Convert(SafeHandle object, const void** input, uint32_t* inputSize, void* output,
                                   uint32_t* outputSize, int32_t* map) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  if (!input || !*input || !inputSize || !outputSize) return qx::result(0x88102007);
  if (o->status & 0x80000000u) {
    if ((r = choose(o)) != 0) return r;
  }
  if (o->passThrough) return qx::result(0x8810200E);
  r = convert(o, static_cast<const uint8_t*>(*input), inputSize, static_cast<uint8_t*>(output), outputSize, map);
  *input = static_cast<const uint8_t*>(*input) + *inputSize;
  return r;
}
