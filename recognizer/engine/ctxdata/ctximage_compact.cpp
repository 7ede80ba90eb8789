// Compact copies of a compiled context image, as the recognizer hands out
// the image of its installed context: phonetic-only images get a byte pool;
// successor links are not copied; entry flags only when asked for.
#include <cstring>
#include <new>
#include <vector>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_byteorder.h"
#include "recognizer/engine/ctxdata/ctximage_model.h"

namespace {

enum : uint32_t { kNoMark = 3, kSizeDiffers = 1 };

}  // namespace

extern "C" {

uint32_t ctxdata_CompactImage(void* image, void* buffer, uint32_t* inOutSize, uint32_t keepFlags) {
  if (!image || !inOutSize) return kCtxNullArgument;
  const auto* p = static_cast<const uint8_t*>(image);
  const int order = ctximage::storedOrder(image, 8);
  if (order == ctximage::kOrderUnknown) return kNoMark;
  const bool foreign = order == ctximage::kOrderForeign;
  try {
    ctximage::Layout l;
    if (!ctximage::readLayout(p, ctximage::headerWord(p, ctximage::kSize, foreign), foreign, &l)) return kNoMark;
    std::vector<uint8_t> host;
    if (foreign) {
      host.assign(p, p + l.size);
      ctximage::swapFields(host.data(), l);
      p = host.data();
    }
    ctximage::Model m;
    ctximage::decode(p, l, &m);
    const ctximage::Form form{ctximage::fitsBytePool(m), keepFlags != 0, false};
    const uint32_t size = ctximage::encodedSize(m, form);
    if (!buffer) {
      *inOutSize = size;
      return kCtxOk;
    }
    if (*inOutSize != size) return kSizeDiffers;
    auto* out = static_cast<uint8_t*>(buffer);
    ctximage::encode(m, form, out);
    if (foreign) {
      ctximage::Layout written;
      ctximage::readLayout(out, size, false, &written);
      ctximage::swapFields(out, written);
    }
    return kCtxOk;
  } catch (const std::bad_alloc&) {
    return kCtxOutOfMemory;
  }
}

}  // extern "C"
