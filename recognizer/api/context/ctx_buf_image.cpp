// CtxBufObject: the image, texts and values copied out (GetImage) and
// written into the context blob as chunks 0, 2 and 1.
#include <cstring>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/context/ctx_text_encoding.h"
#include "recognizer/framework/binblock.h"

using ctxbuf::self;

namespace {

// The format of the copies: byte order, character width and platform code.
struct Format {
  // Any nonzero byteOrder means the order opposite to this machine's; the value is not examined
  // further.
  uint32_t byteOrder, charWidth, platform;
  bool foreign() const { return byteOrder != 0; }
};
// Lets the slots without format arguments share sizes and chunks with the Ex forms.
constexpr Format kHostFormat{0, 2, ctxtext::kWidePlatform};

bool widthDefined(const Format& f) { return f.platform != ctxtext::kWidePlatform || f.charWidth == 2 || f.charWidth == 4; }

// Adds up in 64 bits so that long tables cannot wrap; callers check the range before narrowing.
// Without a text table the loop never runs and the size is 0.
uint64_t textsSize(const CtxBufObject* s, const Format& f) {
  uint64_t total = 0;
  for (uint32_t i = 0; s->texts && i < s->entryCount; ++i) total += ctxtext::encodedSize(s->texts[i], f.charWidth, f.platform);
  return total;
}

// Each value takes 4 bytes in either byte order, so 3 entries need 12.
uint32_t valuesSize(const CtxBufObject* s) { return s->values ? 4 * s->entryCount : 0; }

// The texts lie back to back, each encode call returning the bytes it wrote. No bound is checked
// here: out must have room for textsSize in the same format.
void writeTexts(const CtxBufObject* s, const Format& f, unsigned char* out) {
  for (uint32_t i = 0; s->texts && i < s->entryCount; ++i)
    out += ctxtext::encode(s->texts[i], f.charWidth, f.platform, f.foreign(), out);
}

void writeValues(const CtxBufObject* s, const Format& f, unsigned char* out) {
  for (uint32_t i = 0; s->values && i < s->entryCount; ++i) binblock::store32(out + 4 * i, s->values[i], f.foreign());
}

// Both orders need exactly imageSize bytes at out. The swapped form is built there, leaving the
// context's own image in place for further use.
QxResult writeImage(const CtxBufObject* s, const Format& f, void* out) {
  if (!f.foreign()) {
    std::memcpy(out, s->image, s->imageSize);
    return 0;
  }
  const uint32_t c = ctxdata_SwapImage(s->image, s->imageSize, out, s->imageSize);
  return c == kCtxOk ? 0 : ctxbuf::engineFailure(c);
}

// One part of GetImage with the two-call size protocol.
template <class Write>
QxResult part(void* buffer, uint32_t* size, uint64_t needed, Write write) {
  // A null size pointer skips the part and counts as success.
  if (!size) return 0;
  if (needed > 0xFFFFFFFFu) return ctxbuf::kNoMemory;
  // The capacity must be read before *size is overwritten with the need. If 40 bytes are needed
  // and the caller offers 32, *size becomes 40 and the call answers kBufferTooSmall without
  // writing.
  const uint32_t have = *size;
  *size = uint32_t(needed);
  // A capacity of 0 is a size query even when a buffer is given.
  if (!buffer || have == 0) return 0;
  if (have < needed) return ctxbuf::kBufferTooSmall;
  return write(static_cast<unsigned char*>(buffer));
}

// Measures the parts and adds them to calc under the conditions and in the order that chunks uses:
// image, values, names. An undefined character width matters only when names are included.
QxResult sizes(CtxBufObject* s, const Format& f, void* calc, uint32_t includeNames, uint32_t includeValues,
               CtxImageSizes* out) {
  if (includeNames && !widthDefined(f)) return ctxbuf::kBadRecord;
  const uint64_t names = includeNames ? textsSize(s, f) : 0;
  if (names > 0x7FFFFFFFu) return ctxbuf::kNoMemory;
  *out = CtxImageSizes{s->imageSize, uint32_t(names), includeValues ? valuesSize(s) : 0};
  BinBlockSizeCalc_AddChunk(calc, out->image);
  if (out->values) BinBlockSizeCalc_AddChunk(calc, out->values);
  if (out->names) BinBlockSizeCalc_AddChunk(calc, out->names);
  return 0;
}

// The sizes must come from the measuring call for the same format, with the context unchanged
// since, because the text and value writers follow the tables and not the chunk sizes.
QxResult chunks(CtxBufObject* s, const Format& f, void* editor, const CtxImageSizes& sizes) {
  void* p = nullptr;
  QxResult r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkImage, &p, sizes.image);
  if (r == 0) r = writeImage(s, f, p);
  // The assignment inside the condition keeps an AddChunk failure in r, which skips the write and
  // the names chunk after it.
  if (r == 0 && sizes.values && (r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkValues, &p, sizes.values)) == 0)
    writeValues(s, f, static_cast<unsigned char*>(p));
  if (r == 0 && sizes.names && (r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkNames, &p, sizes.names)) == 0)
    writeTexts(s, f, static_cast<unsigned char*>(p));
  return r;
}

}  // namespace

extern "C" {

// The three parts run independently, so a buffer too small for one does not stop the others from
// being copied or their sizes from being reported.
QxResult CtxBufObject_GetImage(void* object, void* image, uint32_t* imageSize, void* texts, uint32_t* textSize,
                               void* values, uint32_t* valueSize, uint32_t byteOrder, uint32_t charWidth,
                               uint32_t platform) {
  const CtxBufObject* s = self(object);
  const Format f{byteOrder, charWidth, platform};
  if (textSize && !widthDefined(f)) return ctxbuf::kBadRecord;
  QxResult r = part(image, imageSize, s->imageSize, [&](unsigned char* out) { return writeImage(s, f, out); });
  const QxResult t = part(texts, textSize, textsSize(s, f), [&](unsigned char* out) {
    writeTexts(s, f, out);
    return QxResult(0);
  });
  const QxResult v = part(values, valueSize, valuesSize(s), [&](unsigned char* out) {
    writeValues(s, f, out);
    return QxResult(0);
  });
  // The first failure in the order image, texts, values is the one returned.
  if (r == 0) r = t;
  return r != 0 ? r : v;
}

QxResult CtxBufObject_GetImageSizes(void* object, void* calc, uint32_t includeNames, uint32_t includeValues,
                                    CtxImageSizes* out) {
  return sizes(self(object), kHostFormat, calc, includeNames, includeValues, out);
}

QxResult CtxBufObject_WriteImage(void* object, void* editor, const CtxImageSizes* sizes) {
  return chunks(self(object), kHostFormat, editor, *sizes);
}

// Unlike GetBlobEx, which checks the width for every call, this form refuses an undefined width
// only when includeNames is set.
QxResult CtxBufObject_GetImageSizesEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                      void* calc, uint32_t includeNames, uint32_t includeValues, CtxImageSizes* out) {
  return sizes(self(object), Format{byteOrder, charWidth, platform}, calc, includeNames, includeValues, out);
}

QxResult CtxBufObject_WriteImageEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                   void* editor, const CtxImageSizes* sizes) {
  return chunks(self(object), Format{byteOrder, charWidth, platform}, editor, *sizes);
}

}  // extern "C"
