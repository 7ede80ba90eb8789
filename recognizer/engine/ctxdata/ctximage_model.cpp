/*
 * Takes a context image apart into plain arrays and writes such arrays back with the pool in bytes
 * or in 16-bit units. Decoding turns the biased table values into zero-based indexes and gives
 * byte pools explicit kind units, so the arrays look alike for both layouts; encoding reverses
 * this. A caller picks a Form, for instance from editedForm, sizes the buffer with encodedSize and
 * passes the same Form to encode. Both take section sizes from sizesOf, which keeps buffer and
 * offsets in step.
 */
#include "recognizer/engine/ctxdata/ctximage_model.h"

#include <cstring>

namespace ctximage {

uint32_t Model::word(uint32_t w) const { return load32(header + 4 * w, false); }
void Model::setWord(uint32_t w, uint32_t v) { store32(header + 4 * w, v); }

void decode(const uint8_t* image, const Layout& l, Model* m) {
  std::memcpy(m->header, image, kCtxHeaderBytes);
  const uint32_t S = l.entries, P = l.items;
  const uint8_t* a = image + l.aOffset;
  m->itemFirst.resize(S + 1);
  // Stored values count from the start of the table, whose first S + 1 words are these values
  // themselves, so S + 1 comes off. With S = 3 a stored 4 is item 0.
  for (uint32_t i = 0; i <= S; ++i) m->itemFirst[i] = load32(a + 4 * i, false) - (S + 1);
  m->itemStart.resize(P + 1);
  m->pool.clear();
  const uint8_t* starts = a + 4 * (S + 1);
  const uint8_t* pool = image + kCtxHeaderBytes;
  if (l.bytePool) {
    // Byte form: each item's units without its kind, which is always 1.
    for (uint32_t k = 0; k < P; ++k) {
      m->itemStart[k] = uint32_t(m->pool.size());
      m->pool.push_back(1);
      // The start table has a closing entry at P that ends the last item. Starts 1, 3, 6 mean
      // items of 2 and 3 units, which with their kind units become itemStart 0, 3, 7.
      for (uint32_t b = load32(starts + 4 * k, false); b < load32(starts + 4 * (k + 1), false); ++b) {
        m->pool.push_back(pool[b]);
      }
    }
  } else {
    const uint32_t units = P + l.poolLength;
    m->pool.resize(units);
    for (uint32_t u = 0; u < units; ++u) m->pool[u] = load16(pool + 2 * u, false);
    for (uint32_t k = 0; k < P; ++k) m->itemStart[k] = load32(starts + 4 * k, false);
  }
  m->itemStart[P] = uint32_t(m->pool.size());
  m->flags.assign(S, 0);
  if (l.hasFlags) {
    const uint8_t* b = image + l.bOffset;
    for (uint32_t i = 0; i < S; ++i) m->flags[i] = l.bytePool ? b[i] : load16(b + 2 * i, false);
  }
  m->succFirst.assign(S + 1, 0);
  m->succ.clear();
  if (l.hasBounds) {
    const uint8_t* c = image + l.cOffset;
    for (uint32_t i = 0; i <= S; ++i) m->succFirst[i] = load32(c + 4 * i, false) - (S + 1);
    m->succ.resize(l.links);
    for (uint32_t t = 0; t < l.links; ++t) m->succ[t] = load32(c + 4 * (S + 1 + t), false);
  }
  m->hadFlags = l.hasFlags;
  m->hadBounds = l.hasBounds;
  m->bytePool = l.bytePool;
}

bool fitsBytePool(const Model& m) {
  if (m.items() == 0) return false;  // an empty pool is always written in 16-bit form
  for (uint32_t k = 0; k < m.items(); ++k) {
    if (m.pool[m.itemStart[k]] != 1) return false;
    for (uint32_t u = m.itemStart[k] + 1; u < m.itemStart[k + 1]; ++u) {
      if (m.pool[u] > 0xFF) return false;
    }
  }
  return true;
}

namespace {

struct Sizes {
  uint32_t pool, a, b, c;
};

Sizes sizesOf(const Model& m, Form f) {
  const uint32_t S = m.entries(), P = m.items();
  const uint32_t U = uint32_t(m.pool.size()) - P;
  Sizes s;
  // The byte form drops the kind units but spends one byte on the mark, so 2 items with 5 units
  // take 6 bytes before alignment, against 14 in 16-bit form.
  s.pool = f.bytePool ? align4(uint64_t(U) + 1) : align4(2 * uint64_t(m.pool.size()));
  s.a = entryItemTableBytes(S, P);
  s.b = f.flags ? (f.bytePool ? align4(S) : align4(2 * uint64_t(S))) : 0;
  s.c = f.bounds ? 4 * (S + 1) + 4 * uint32_t(m.succ.size()) : 0;
  return s;
}

}  // namespace

uint32_t encodedSize(const Model& m, Form f) {
  Sizes s = sizesOf(m, f);
  return kCtxHeaderBytes + s.pool + s.a + s.b + s.c;
}

void encode(const Model& m, Form f, uint8_t* out) {
  const uint32_t S = m.entries(), P = m.items();
  const uint32_t U = uint32_t(m.pool.size()) - P;
  const Sizes s = sizesOf(m, f);
  const uint32_t size = kCtxHeaderBytes + s.pool + s.a + s.b + s.c;
  std::memset(out, 0, size);
  std::memcpy(out, m.header, kCtxHeaderBytes);
  // The size and counts go in after the header copy, which would otherwise put the old values
  // back.
  store32(out + 4 * kSize, size);
  store32(out + 4 * kPoolLength, U);
  store32(out + 4 * kEntryCount, S);
  store32(out + 4 * kItemCount, P);
  store32(out + 4 * kLinkCount, f.bounds ? uint32_t(m.succ.size()) : 0);

  uint8_t* pool = out + kCtxHeaderBytes;
  uint8_t* a = pool + s.pool;
  for (uint32_t i = 0; i <= S; ++i) store32(a + 4 * i, S + 1 + m.itemFirst[i]);
  uint8_t* starts = a + 4 * (S + 1);
  if (f.bytePool) {
    pool[0] = kBytePoolMark;
    uint32_t at = 1;
    for (uint32_t k = 0; k < P; ++k) {
      store32(starts + 4 * k, at);
      for (uint32_t u = m.itemStart[k] + 1; u < m.itemStart[k + 1]; ++u) pool[at++] = uint8_t(m.pool[u]);
    }
    store32(starts + 4 * P, at);
  } else {
    for (size_t u = 0; u < m.pool.size(); ++u) store16(pool + 2 * u, m.pool[u]);
    for (uint32_t k = 0; k <= P; ++k) store32(starts + 4 * k, m.itemStart[k]);
  }
  uint8_t* b = a + s.a;
  if (f.flags) {
    for (uint32_t i = 0; i < S; ++i) {
      if (f.bytePool) {
        b[i] = uint8_t(m.flags[i]);
      } else {
        store16(b + 2 * i, m.flags[i]);
      }
    }
  }
  if (f.bounds) {
    uint8_t* c = b + s.b;
    for (uint32_t i = 0; i <= S; ++i) store32(c + 4 * i, S + 1 + m.succFirst[i]);
    for (size_t t = 0; t < m.succ.size(); ++t) store32(c + 4 * (S + 1 + t), m.succ[t]);
  }
}

Form editedForm(const Model& m) {
  // A byte image moves to 16-bit form once it gains a link or a unit above 0xFF, while a 16-bit
  // image stays so even if its items would fit bytes. Bounds are not combined with a byte pool
  // here.
  const bool bytePool = m.bytePool && m.succ.empty() && fitsBytePool(m);
  return Form{bytePool, true, !bytePool && (m.hadBounds || !m.succ.empty())};
}

}  // namespace ctximage
