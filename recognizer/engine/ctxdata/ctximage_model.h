#pragma once
// A compiled context image taken apart into plain arrays, so that editing,
// merging and compact copies work on one form and write the result back in
// whichever layout the image needs.
#include <cstdint>
#include <vector>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_layout.h"

namespace ctximage {

struct Model {
  uint8_t header[kCtxHeaderBytes];
  std::vector<uint32_t> itemFirst;  // entries + 1: index of each entry's first item
  std::vector<uint32_t> itemStart;  // items + 1: pool position of each item's kind unit
  std::vector<uint16_t> pool;       // kind unit, then the item's units, item after item
  std::vector<uint16_t> flags;      // one per entry (0 when the image carried none)
  std::vector<uint32_t> succFirst;  // entries + 1: index of each entry's first successor
  std::vector<uint32_t> succ;
  bool hadFlags = false;
  bool hadBounds = false;
  bool bytePool = false;

  uint32_t entries() const { return uint32_t(itemFirst.size() - 1); }
  uint32_t items() const { return uint32_t(itemStart.size() - 1); }
  uint32_t word(uint32_t w) const;
  void setWord(uint32_t w, uint32_t v);
};

struct Form {
  bool bytePool;
  bool flags;
  bool bounds;
};

// Decodes a host-order image whose layout has been read and checked.
void decode(const uint8_t* image, const Layout& layout, Model* out);

// True when every item is phonetic (kind 1) with units that fit a byte, so
// the pool can be written in byte form.
bool fitsBytePool(const Model& m);

uint32_t encodedSize(const Model& m, Form form);
// Writes the image, with its size and count words set, into `out`, which
// holds encodedSize bytes. Without bounds the successor links are dropped.
void encode(const Model& m, Form form, uint8_t* out);

// The form an image keeps after an edit: its own pool form where the items
// allow it, entry flags always, successor bounds when it had them or gains links.
Form editedForm(const Model& m);

}  // namespace ctximage
