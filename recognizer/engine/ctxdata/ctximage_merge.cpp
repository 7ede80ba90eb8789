// Merging a second compiled context image into the first: the second's
// entries, items and links follow the first's, renumbered past them.
#include <new>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_model.h"

namespace {

enum : uint32_t { kMergeRefused = 1 };

bool loadWhole(const void* image, ctximage::Model* m) {
  const auto* p = static_cast<const uint8_t*>(image);
  ctximage::Layout layout;
  // Only host order is accepted, and the image's own size word serves as its length.
  if (!ctximage::readLayout(p, ctximage::headerWord(p, ctximage::kSize, false), false, &layout)) return false;
  ctximage::decode(p, layout, m);
  return true;
}

void append(ctximage::Model& m, const ctximage::Model& second) {
  // These totals are the offsets for everything taken from the second image, so they are read
  // before the first vector grows. The unit count comes from the pool itself and thus includes the
  // kind units.
  const uint32_t entries = m.entries(), items = m.items(), units = uint32_t(m.pool.size());
  const uint32_t links = uint32_t(m.succ.size());
  // Starts at 1 because the second's leading 0 is the same bound as the first's last one: {0, 2,
  // 3} and {0, 1} give {0, 2, 3, 4}.
  for (uint32_t e = 1; e < second.itemFirst.size(); ++e) m.itemFirst.push_back(items + second.itemFirst[e]);
  // Here the closing bound is dropped instead, and the second's leading 0 plus `units` puts it
  // back: {0, 4, 9} and {0, 3} give {0, 4, 9, 12}.
  m.itemStart.pop_back();
  for (uint32_t k = 0; k < second.itemStart.size(); ++k) m.itemStart.push_back(units + second.itemStart[k]);
  m.pool.insert(m.pool.end(), second.pool.begin(), second.pool.end());
  m.flags.insert(m.flags.end(), second.flags.begin(), second.flags.end());
  for (uint32_t e = 1; e < second.succFirst.size(); ++e) m.succFirst.push_back(links + second.succFirst[e]);
  for (uint32_t s : second.succ) m.succ.push_back(entries + s);
}

}  // namespace

extern "C" {

uint32_t ctxdata_MergeImages(const ContextImageAccessor* accessor, const void* second, void* buffer,
                             uint32_t* inOutSize) {
  if (!accessor || !accessor->image || !second || !inOutSize) return kCtxNullArgument;
  try {
    ctximage::Model m, s;
    if (!loadWhole(accessor->image, &m) || !loadWhole(second, &s)) return kMergeRefused;
    // The merged image has one pair of start and end words, so both images must agree on them.
    if (m.word(ctximage::kStartEntry) != s.word(ctximage::kStartEntry) ||
        m.word(ctximage::kEndEntry) != s.word(ctximage::kEndEntry)) {
      return kMergeRefused;
    }
    const bool flags = m.hadFlags || s.hadFlags;
    const bool bounds = m.hadBounds || s.hadBounds || !m.succ.empty() || !s.succ.empty();
    append(m, s);
    // A byte pool cannot be combined with array C, so successor bounds force the 16-bit form.
    const bool bytePool = m.bytePool && !bounds && ctximage::fitsBytePool(m);
    const ctximage::Form form{bytePool, flags, bounds};
    const uint32_t size = ctximage::encodedSize(m, form);
    if (!buffer) {
      *inOutSize = size;
      return kCtxOk;
    }
    // The size must be exactly the one reported by a call without a buffer; a larger one is
    // refused too.
    if (*inOutSize != size) return kMergeRefused;
    ctximage::encode(m, form, static_cast<uint8_t*>(buffer));
    return kCtxOk;
  } catch (const std::bad_alloc&) {
    return kCtxOutOfMemory;
  }
}

}  // extern "C"
