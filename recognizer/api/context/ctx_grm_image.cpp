// CtxGrmObject: the image chunks of its blob: the compiled context image
// (chunk 0), the states' values (2) and names (1), in this machine's format
// or converted to another byte order and character encoding.
#include <cstring>
#include <string>
#include <vector>

#include "recognizer/api/context/ctx_object.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/framework/binblock_format.h"
#include "runtime/qx_utf8.h"

namespace {

// Sizes and fills the context's blob chunks in two passes. A size method measures the chunks,
// records them in the caller's CtxImageSizes and adds them to the size calculator; the matching
// write method adds chunks of those sizes to an editor and fills them from the grammar context.
// The second pass relies on the sizes of the first, so the grammar context must not change in
// between, and the Ex pair needs the same character width and platform both times.
CtxGrmObject* cg(void* object) { return static_cast<CtxGrmObject*>(object); }

constexpr uint32_t kCopyVerbatim = 1, kCopySwapped = 0;

// The names of the image's states, one NUL-terminated UTF-16 string after another.
QxResult names(CtxGrmObject* s, std::vector<char16_t>* out) {
  uint32_t imageSize = 0, bytes = 0;
  QxResult r = GrmCtxGetImage(s->grammarContext, kCopyVerbatim, nullptr, nullptr, &imageSize, &bytes, nullptr,
                              nullptr);
  if (r != 0) return r;
  // The first call had no buffers and only measured. Its names size is in bytes, so 10 bytes make
  // 5 units, terminators included.
  out->assign(bytes / 2, 0);
  return GrmCtxGetImage(s->grammarContext, kCopyVerbatim, nullptr, out->data(), &imageSize, &bytes, nullptr, nullptr);
}

// The bytes of the names in an encoding: UTF-16 as it is, 32-bit units, or UTF-8.
uint32_t encodedNamesSize(const std::vector<char16_t>& text, uint32_t charWidth, uint32_t platform) {
  // The units include the terminators: "ab" and "c" are 5 units, 10 bytes at width 2 and 20 at
  // width 4.
  if (platform == 1) return uint32_t(text.size()) * charWidth;
  uint32_t total = 0;
  // Steps from string to string, so the text must end in a NUL. encodeNames walks the same way and
  // must stay in step, as this sum sizes its output.
  for (size_t at = 0; at < text.size(); at += std::char_traits<char16_t>::length(&text[at]) + 1)
    total += utf8_16BitNbrOfUtf8Chars(&text[at]);
  return total;
}

void store16(unsigned char* p, uint16_t v, bool swap) {
  if (swap) v = binblock::swap16(v);
  std::memcpy(p, &v, 2);
}

void encodeNames(const std::vector<char16_t>& text, uint32_t charWidth, uint32_t platform, bool foreign,
                 unsigned char* out, uint32_t bytes) {
  std::memset(out, 0, bytes);
  if (platform == 1) {
    for (size_t i = 0; i < text.size(); ++i) {
      // Each UTF-16 unit is widened on its own: a surrogate pair becomes two 32-bit units, which
      // keeps the size at units times width.
      if (charWidth == 4) binblock::store32(out + 4 * i, text[i], foreign);
      else store16(out + 2 * i, text[i], foreign);
    }
    return;
  }
  // UTF-8 has no byte order, so foreign plays no part from here on.
  char* at = reinterpret_cast<char*>(out);
  for (size_t i = 0; i < text.size(); i += std::char_traits<char16_t>::length(&text[i]) + 1)
    at += utf8_16bitToUtf8(&text[i], at);
}

// The sizes of the three chunks in this machine's encoding.
QxResult measure(CtxGrmObject* s, uint32_t includeNames, uint32_t includeValues, CtxImageSizes* sizes) {
  uint32_t stateCount = 0, namesBytes = 0;
  const QxResult r = GrmCtxGetImage(s->grammarContext, kCopyVerbatim, nullptr, nullptr, &sizes->image,
                                    includeNames ? &namesBytes : nullptr, nullptr, includeValues ? &stateCount : nullptr);
  if (r != 0) return r;
  // One 32-bit value for each state: 3 states make 12 bytes. A size of 0 later means that the
  // chunk is left out.
  sizes->values = includeValues ? 4 * stateCount : 0;
  sizes->names = includeNames ? namesBytes : 0;
  return 0;
}

// Must count the same chunks under the same conditions as addTo, or the calculated size would not
// fit what the editor adds.
void addChunks(void* calc, const CtxImageSizes& sizes) {
  BinBlockSizeCalc_AddChunk(calc, sizes.image);
  if (sizes.values) BinBlockSizeCalc_AddChunk(calc, sizes.values);
  if (sizes.names) BinBlockSizeCalc_AddChunk(calc, sizes.names);
}

// Chunks 0, 2 and 1 added; their payloads for the caller to fill.
struct Chunks {
  // Still written to after the later chunks are added, so adding a chunk must not move this
  // payload.
  void* image = nullptr;
  uint32_t* values = nullptr;
  unsigned char* names = nullptr;
};

QxResult addTo(void* editor, const CtxImageSizes& sizes, Chunks* c) {
  QxResult r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkImage, &c->image, sizes.image);
  void* p = nullptr;
  if (r == 0 && sizes.values) {
    r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkValues, &p, sizes.values);
    c->values = static_cast<uint32_t*>(p);
  }
  if (r == 0 && sizes.names) {
    r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkNames, &p, sizes.names);
    c->names = static_cast<unsigned char*>(p);
    if (r == 0) std::memset(c->names, 0, sizes.names);
  }
  return r;
}

}  // namespace

extern "C" {

QxResult CtxGrmObject_GetImageSizes(void* object, void* calc, uint32_t includeNames, uint32_t includeValues,
                                    CtxImageSizes* sizes) {
  const QxResult r = measure(cg(object), includeNames, includeValues, sizes);
  if (r == 0) addChunks(calc, *sizes);
  return r;
}

QxResult CtxGrmObject_WriteImage(void* object, void* editor, const CtxImageSizes* sizes) {
  CtxGrmObject* s = cg(object);
  Chunks c;
  QxResult r = addTo(editor, *sizes, &c);
  if (r != 0) return r;
  uint32_t imageSize = 0, namesSize = sizes->names, stateCount = 0;
  // A chunk that was left out has a null payload, and its size or count pointer is then null too.
  return GrmCtxGetImage(s->grammarContext, kCopyVerbatim, c.image, reinterpret_cast<char16_t*>(c.names), &imageSize,
                        c.names ? &namesSize : nullptr, c.values, c.values ? &stateCount : nullptr);
}

// The byte order is ignored because swapping bytes changes no size; only the names' size depends
// on the encoding.
QxResult CtxGrmObject_GetImageSizesEx(void* object, uint32_t, uint32_t charWidth, uint32_t platform, void* calc,
                                      uint32_t includeNames, uint32_t includeValues, CtxImageSizes* sizes) {
  CtxGrmObject* s = cg(object);
  QxResult r = measure(s, includeNames, includeValues, sizes);
  if (r == 0 && sizes->names) {
    std::vector<char16_t> text;
    if ((r = names(s, &text)) != 0) return r;
    // Replaces the UTF-16 size before addChunks runs, so that the calculator gets the converted
    // one.
    sizes->names = encodedNamesSize(text, charWidth, platform);
  }
  if (r != 0) return r;
  s->convertedNamesSize = sizes->names;
  addChunks(calc, *sizes);
  return 0;
}

QxResult CtxGrmObject_WriteImageEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                   void* editor, const CtxImageSizes* sizes) {
  CtxGrmObject* s = cg(object);
  const bool foreign = byteOrder != 0;
  Chunks c;
  QxResult r = addTo(editor, *sizes, &c);
  if (r != 0) return r;
  uint32_t imageSize = 0, stateCount = 0;
  // Names are not asked for here: they would come as UTF-16 into a chunk sized for another
  // encoding.
  r = GrmCtxGetImage(s->grammarContext, foreign ? kCopySwapped : kCopyVerbatim, c.image, nullptr, &imageSize, nullptr,
                     c.values, c.values ? &stateCount : nullptr);
  if (r != 0) return r;
  // The values are taken to be in this machine's order even beside a swapped image, so they are
  // turned here: 1 becomes 0x01000000.
  if (c.values && foreign) {
    for (uint32_t i = 0; i < stateCount; ++i) {
      unsigned char* p = reinterpret_cast<unsigned char*>(c.values + i);
      binblock::store32(p, binblock::load32(p, false), true);
    }
  }
  if (c.names) {
    std::vector<char16_t> text;
    if ((r = names(s, &text)) != 0) return r;
    encodeNames(text, charWidth, platform, foreign, c.names, sizes->names);
  }
  return 0;
}

}  // extern "C"
