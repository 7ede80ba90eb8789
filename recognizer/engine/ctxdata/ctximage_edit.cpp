// Editing the image of a buffer context: removing an entry, inserting a new
// entry after a given one, appending a linked entry. Each edit takes the
// image apart, changes the arrays and writes a consistent image again.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_model.h"
#include "runtime/qx_heap.h"

namespace {

using ctximage::Model;
using Links = std::vector<std::vector<uint32_t>>;

// Unpacks the flat successor array into one list per entry: succFirst {0, 2, 3} with succ {1, 2,
// 2} gives {1, 2} and {2}. Edits can then add or drop lists without shifting offsets; setLinks
// packs them again.
Links linksOf(const Model& m) {
  Links l(m.entries());
  for (uint32_t e = 0; e < m.entries(); ++e) {
    l[e].assign(m.succ.begin() + m.succFirst[e], m.succ.begin() + m.succFirst[e + 1]);
  }
  return l;
}

// The number of lists has to match the number of entries the model has once the edit is finished,
// since each list adds one bound after the leading 0.
void setLinks(Model& m, const Links& l) {
  m.succFirst.assign(1, 0);
  m.succ.clear();
  for (const auto& list : l) {
    m.succ.insert(m.succ.end(), list.begin(), list.end());
    m.succFirst.push_back(uint32_t(m.succ.size()));
  }
}

// Entry numbers at or above `from` move by `delta` (+1 or -1) in the links
// and in the start and end words.
void renumber(Model& m, Links& l, uint32_t from, int delta) {
  for (auto& list : l) {
    for (auto& s : list) {
      if (s >= from) s = uint32_t(int64_t(s) + delta);
    }
  }
  for (uint32_t w : {ctximage::kStartEntry, ctximage::kEndEntry}) {
    if (m.word(w) >= from) m.setWord(w, uint32_t(int64_t(m.word(w)) + delta));
  }
}

// Lengths are in bytes of 16-bit units, so they must be even and cover at least one unit;
// readLayout refuses an empty item in a 16-bit pool. A count of 0 passes, with or without a
// pointer.
bool itemsSound(const CtxItemRecord* items, uint32_t count) {
  if (count && !items) return false;
  for (uint32_t k = 0; k < count; ++k) {
    if (!items[k].units || items[k].byteLength < 2 || (items[k].byteLength & 1)) return false;
  }
  return true;
}

// Inserts a new entry at index `at` that owns the items; links not touched.
void insertEntryItems(Model& m, uint32_t at, const CtxItemRecord* items, uint32_t count, uint16_t flags) {
  // itemFirst and itemStart each end with a closing bound, so `at` may equal the entry count; the
  // new items then go to the end of the pool.
  const uint32_t firstItem = m.itemFirst[at];
  const uint32_t poolAt = m.itemStart[firstItem];
  std::vector<uint16_t> units;
  std::vector<uint32_t> starts;
  for (uint32_t k = 0; k < count; ++k) {
    starts.push_back(poolAt + uint32_t(units.size()));
    units.insert(units.end(), items[k].units, items[k].units + items[k].byteLength / 2);
  }
  // Later starts move before the new ones go in, or the new ones would be shifted too. With
  // itemFirst {0, 2, 3}, itemStart {0, 4, 7, 9} and one 3-unit item at entry 1, itemStart becomes
  // {0, 4, 7, 10, 12} and itemFirst {0, 2, 3, 4}.
  for (uint32_t k = firstItem; k < m.itemStart.size(); ++k) m.itemStart[k] += uint32_t(units.size());
  m.itemStart.insert(m.itemStart.begin() + firstItem, starts.begin(), starts.end());
  m.pool.insert(m.pool.begin() + poolAt, units.begin(), units.end());
  for (uint32_t e = at; e < m.itemFirst.size(); ++e) m.itemFirst[e] += count;
  m.itemFirst.insert(m.itemFirst.begin() + at, firstItem);
  m.flags.insert(m.flags.begin() + at, flags);
}

uint32_t loadModel(const CtxContextHandle* h, Model* m) {
  const auto* image = static_cast<const uint8_t*>(h->image);
  ctximage::Layout layout;
  // The length passed is the image's own size word, so this checks the arrays against that word,
  // not against the memory really behind the image.
  if (!ctximage::readLayout(image, ctximage::headerWord(image, ctximage::kSize, false), false, &layout)) {
    return kCtxBadImage;
  }
  ctximage::decode(image, layout, m);
  return kCtxOk;
}

// Writes the model into a new heap image that the context takes over.
uint32_t replaceImage(CtxContextHandle* h, const Model& m, void** outImage, uint32_t* outSize) {
  const ctximage::Form form = ctximage::editedForm(m);
  const uint32_t size = ctximage::encodedSize(m, form);
  auto* image = static_cast<uint8_t*>(heap_Alloc(h->heap, size));
  if (!image) return kCtxOutOfMemory;
  // The new image is complete before the old one is released, and a failed allocation returns
  // earlier with the context unchanged. An image the context does not own is merely let go.
  ctximage::encode(m, form, image);
  if (h->ownsImage) heap_Free(h->heap, h->image);
  h->image = image;
  h->ownsImage = 1;
  *outImage = image;
  *outSize = size;
  return kCtxOk;
}

// Turns a failed vector allocation into a return code, so that the exception does not leave the
// extern "C" functions.
template <class Edit>
uint32_t guarded(Edit edit) {
  try {
    return edit();
  } catch (const std::bad_alloc&) {
    return kCtxOutOfMemory;
  }
}

}  // namespace

extern "C" {

uint32_t ctxdata_ContextRemoveEntry(CtxContextHandle* h, uint32_t entry, void** outImage, uint32_t* outSize) {
  if (!h || !outImage || !outSize) return kCtxNullArgument;
  if (h->inUse) return kCtxEditInUse;
  return guarded([&]() -> uint32_t {
    Model m;
    if (uint32_t r = loadModel(h, &m)) return r;
    // The start and end entries stay even when flagged removable, because the header words must
    // keep naming existing entries.
    if (entry >= m.entries() || !(m.flags[entry] & kCtxEntryRemovable) ||
        entry == m.word(ctximage::kStartEntry) || entry == m.word(ctximage::kEndEntry)) {
      return kCtxBadEntry;
    }
    Links links = linksOf(m);
    links.erase(links.begin() + entry);
    // References to the entry have to go before renumbering: otherwise entry + 1 would take over
    // the number and be erased with them. Removing 2 turns {1, 2, 3} into {1, 3} and then {1, 2}.
    // Predecessors are not joined to the removed entry's successors.
    for (auto& list : links) list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    renumber(m, links, entry + 1, -1);
    setLinks(m, links);

    // All four bounds are read before anything is erased. Removing entry 0 from itemFirst {0, 2,
    // 3} and itemStart {0, 4, 7, 9} drops 2 items and 7 units, leaving {0, 1} and {0, 2}.
    const uint32_t i0 = m.itemFirst[entry], i1 = m.itemFirst[entry + 1];
    const uint32_t p0 = m.itemStart[i0], p1 = m.itemStart[i1];
    m.pool.erase(m.pool.begin() + p0, m.pool.begin() + p1);
    m.itemStart.erase(m.itemStart.begin() + i0, m.itemStart.begin() + i1);
    for (uint32_t k = i0; k < m.itemStart.size(); ++k) m.itemStart[k] -= p1 - p0;
    m.itemFirst.erase(m.itemFirst.begin() + entry);
    for (uint32_t e = entry; e < m.itemFirst.size(); ++e) m.itemFirst[e] -= i1 - i0;
    m.flags.erase(m.flags.begin() + entry);

    const ctximage::Form form = ctximage::editedForm(m);
    const uint32_t size = ctximage::encodedSize(m, form);
    // The result goes back into the same memory, so it may not exceed the size the old header
    // still states.
    if (size > ctximage::headerWord(static_cast<uint8_t*>(h->image), ctximage::kSize, false)) return kCtxBadImage;
    // Encoding into a scratch buffer keeps the image intact if this allocation fails.
    std::vector<uint8_t> out(size);
    ctximage::encode(m, form, out.data());
    std::memcpy(h->image, out.data(), size);
    *outImage = h->image;
    *outSize = size;
    return kCtxOk;
  });
}

uint32_t ctxdata_ContextInsertItems(CtxContextHandle* h, const CtxItemRecord* items, uint32_t itemCount,
                                    uint32_t entry, void** outImage, uint32_t* outSize) {
  if (!h || !outImage || !outSize || !itemsSound(items, itemCount)) return kCtxNullArgument;
  if (h->inUse) return kCtxEditInUse;
  return guarded([&]() -> uint32_t {
    Model m;
    if (uint32_t r = loadModel(h, &m)) return r;
    if (entry >= m.entries()) return kCtxBadEntry;
    // The new entry follows `entry` and is linked as it is: the same
    // successors, and a successor of every entry that leads to it.
    const uint32_t at = entry + 1;
    Links links = linksOf(m);
    // Frees the number `at` first, so the lists copied and extended below already hold final
    // numbers; `entry` lies below `at` and keeps its own.
    renumber(m, links, at, +1);
    // Copied before the loop adds `at`. For entry 1 in {1}, {2}, {} the renumbered lists are {1},
    // {3}, {}, the copy is {3}, and the result is {1, 2}, {3}, {3}, {}.
    std::vector<uint32_t> copy = links[entry];
    for (auto& list : links) {
      auto it = std::find(list.begin(), list.end(), entry);
      if (it != list.end()) list.insert(it + 1, at);
    }
    links.insert(links.begin() + at, copy);
    setLinks(m, links);
    insertEntryItems(m, at, items, itemCount, m.flags[entry]);
    return replaceImage(h, m, outImage, outSize);
  });
}

uint32_t ctxdata_ContextAppendEntry(CtxContextHandle* h, const CtxItemRecord* items, uint32_t itemCount,
                                    const uint32_t* predecessors, uint32_t predecessorCount,
                                    const uint32_t* successors, uint32_t successorCount, void** outImage,
                                    uint32_t* outSize) {
  if (!h || !outImage || !outSize || !itemsSound(items, itemCount) || (predecessorCount && !predecessors) ||
      (successorCount && !successors)) {
    return kCtxNullArgument;
  }
  if (h->inUse) return kCtxEditInUse;
  return guarded([&]() -> uint32_t {
    Model m;
    if (uint32_t r = loadModel(h, &m)) return r;
    // The new entry takes the next free number, so existing links and the start and end words need
    // no renumbering.
    const uint32_t at = m.entries();
    std::vector<uint32_t> preds(predecessors, predecessors + predecessorCount);
    std::vector<uint32_t> succs(successors, successors + successorCount);
    // Without given neighbours the entry is placed between the start and end entries, making it a
    // path of its own.
    if (preds.empty()) preds.push_back(m.word(ctximage::kStartEntry));
    if (succs.empty()) succs.push_back(m.word(ctximage::kEndEntry));
    std::sort(preds.begin(), preds.end());
    for (uint32_t e : preds) {
      // `at` itself is refused here and below, so a new entry cannot be linked to itself.
      if (e >= at) return kCtxBadEntry;
    }
    for (uint32_t e : succs) {
      if (e >= at) return kCtxBadEntry;
    }
    Links links = linksOf(m);
    for (uint32_t e : preds) links[e].push_back(at);
    links.push_back(succs);
    setLinks(m, links);
    // The removable flag lets ctxdata_ContextRemoveEntry take the entry out again later.
    insertEntryItems(m, at, items, itemCount, kCtxEntryRemovable | kCtxEntryActivatable);
    return replaceImage(h, m, outImage, outSize);
  });
}

}  // extern "C"
