// Byte-order conversion of compiled context images, field by field: the
// header words, the 16-bit pool, arrays A, B and C. The language block and
// the byte forms of the pool and of array B stay as they are.
#include <cstring>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_byteorder.h"
#include "recognizer/engine/ctxdata/ctximage_layout.h"
#include "recognizer/engine/langdata/langdata_byteorder.h"

namespace ctximage {

int storedOrder(const void* image, size_t length) {
  if (!image || length < 8) return kOrderUnknown;
  const uint32_t mark = load32(static_cast<const uint8_t*>(image), false);
  if (mark == kCtxImageMark) return kOrderHost;
  if (__builtin_bswap32(mark) == kCtxImageMark) return kOrderForeign;
  return kOrderUnknown;
}

void swapFields(uint8_t* image, const Layout& l) {
  langdata_SwapArray(image, 2, 4);
  langdata_SwapArray(image + 4 * kSettingFirst, kFlags - kSettingFirst + 1, 4);
  if (!l.bytePool) langdata_SwapArray(image + kCtxHeaderBytes, l.items + l.poolLength, 2);
  langdata_SwapArray(image + l.aOffset, l.entries + l.items + 2, 4);
  if (l.hasFlags && !l.bytePool) langdata_SwapArray(image + l.bOffset, l.entries, 2);
  if (l.hasBounds) langdata_SwapArray(image + l.cOffset, l.entries + 1 + l.links, 4);
}

}  // namespace ctximage

extern "C" {

uint32_t ctxdata_SwapImage(const void* image, size_t length, void* destination, size_t destinationLength) {
  if (!image || !destination) return kCtxNullArgument;
  const int order = ctximage::storedOrder(image, length);
  ctximage::Layout l;
  if (order == ctximage::kOrderUnknown ||
      !ctximage::readLayout(image, length, order == ctximage::kOrderForeign, &l) || destinationLength < l.size) {
    return kCtxBadImage;
  }
  std::memmove(destination, image, l.size);
  ctximage::swapFields(static_cast<uint8_t*>(destination), l);
  return kCtxOk;
}

uint32_t ctxdata_ImageToHostOrder(void* image, size_t length) {
  const int order = ctximage::storedOrder(image, length);
  if (order == ctximage::kOrderUnknown) return 3;
  if (order == ctximage::kOrderHost) return kCtxOk;
  ctximage::Layout l;
  if (!ctximage::readLayout(image, length, true, &l)) return kCtxBadImage;
  ctximage::swapFields(static_cast<uint8_t*>(image), l);
  return kCtxOk;
}

}  // extern "C"
