// Archiving a grammar into a binary grammar buffer. The writer runs once
// without a buffer to measure and once over the caller's buffer; every item
// and node is referred to by its position in its own list, which the writer
// first stores in the item's (or node's) scratch word and checks before it
// writes a reference.
#include <cstring>
#include <utility>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/body/grm_body.h"
#include "runtime/qx_utf8.h"

#if !QX_EDITION_CE5

namespace {

using Out = BnfWriteCursor;

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }

// All output goes through the cursor's allocation. In the measuring run `at` is null, so the bytes
// are counted but not copied. The test of n also covers a null source of length 0, which putNarrow
// passes for a missing text.
QxResult put(Out* o, const void* data, uint32_t n) {
  void* at = nullptr;
  const QxResult r = srvspi_MemblockAlloc(&o->cursor, n, &at);
  if (r != 0) return r;
  if (at && n) std::memcpy(at, data, n);
  return 0;
}

QxResult putU32(Out* o, uint32_t v) {
  if (o->swap) v = swap32(v);
  return put(o, &v, 4);
}

QxResult putU16(Out* o, uint16_t v) {
  if (o->swap) v = swap16(v);
  return put(o, &v, 2);
}

// Zero bytes up to the next multiple of 4; at least one when `atLeastOne`.
QxResult putZeros(Out* o, uint32_t length, bool atLeastOne) {
  static const uint8_t kZeros[4] = {};
  uint32_t pad = (4 - length % 4) % 4;
  if (pad == 0 && atLeastOne) pad = 4;
  return put(o, kZeros, pad);
}

QxResult putString(Out* o, const char16_t* text) {
  const uint32_t n = uint32_t(grm::wideLength(text));
  QxResult r = 0;
  switch (o->encoding) {
    case bnf::kUtf8: {
      // The bytes with the converter's terminating zero, then zeros up to 4.
      const uint32_t bytes = utf8_16BitNbrOfUtf8Chars(text ? text : u"");
      void* at = nullptr;
      // The converter writes straight into the buffer, so its space is reserved first; when only
      // measuring, the conversion is skipped.
      if ((r = srvspi_MemblockAlloc(&o->cursor, bytes, &at)) != 0) return r;
      if (at) utf8_16bitToUtf8(text ? text : u"", static_cast<char*>(at));
      return putZeros(o, bytes, false);
    }
    case bnf::kUtf32:
      // Each 16-bit unit becomes a word of its own, so the text stays aligned and needs no padding
      // beyond the zero word.
      for (uint32_t i = 0; i < n && r == 0; ++i) r = putU32(o, text[i]);
      return r != 0 ? r : putU32(o, 0);
    default:
      for (uint32_t i = 0; i < n && r == 0; ++i) r = putU16(o, text[i]);
      // The padding is also the terminator, hence at least one zero unit: "ab" is 4 bytes and gets
      // 4 zeros, "abc" is 6 bytes and gets 2. Both take the 8 bytes that readString expects.
      return r != 0 ? r : putZeros(o, n * 2, true);
  }
}

// A null text is written as an empty one, 4 zero bytes. "abcd" also gets 4 zeros, since its
// terminator must come from the padding.
QxResult putNarrow(Out* o, const char* text) {
  const uint32_t n = text ? uint32_t(std::strlen(text)) : 0;
  const QxResult r = put(o, text, n);
  return r != 0 ? r : putZeros(o, n, true);
}

// Size, tag and kind, then the data padded to 4; in the other byte order
// the data of kinds 2 and 4 is swapped as 16-bit units.
QxResult putRecord(Out* o, const GrmPronRecord& rec) {
  QxResult r = putU32(o, rec.size);
  if (r == 0) r = putU32(o, rec.tag);
  if (r == 0) r = putU32(o, rec.kind);
  if (r != 0) return r;
  void* at = nullptr;
  if ((r = srvspi_MemblockAlloc(&o->cursor, rec.size, &at)) != 0) return r;
  if (at && rec.size) {
    auto* bytes = static_cast<uint8_t*>(at);
    std::memcpy(bytes, rec.data, rec.size);
    // The swap is done on the copy in the buffer, so the grammar's own record stays as it is. With
    // an odd size the last byte keeps its place: for 5 bytes, 0 and 1 then 2 and 3 change places.
    if (o->swap && (rec.kind == 2 || rec.kind == 4))
      for (uint32_t i = 0; i + 1 < rec.size; i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
  return putZeros(o, rec.size, false);
}

QxResult putWord(Out* o, const GrmWord* w) {
  QxResult r = putString(o, w->text);
  if (r == 0) r = putU32(o, w->flags);
  if (r == 0) r = putU32(o, w->value);
  if (r == 0) r = putU32(o, w->recordCount);
  for (uint32_t i = 0; i < w->recordCount && r == 0; ++i) r = putRecord(o, w->records[i]);
  return r;
}

// Gives each item its list position, which listed() later reads back; whatever the scratch word
// held is lost.
template <class T>
void number(T* const* items, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) items[i]->scratch = i;
}

// The scratch word of an item outside the list may hold anything, so the position counts only if
// it is in range and the list has this very item there. An item with scratch 3 is refused when
// items[3] is another one.
template <class T>
bool listed(T* const* items, uint32_t count, const GrmItem* item, uint32_t* index) {
  const auto* t = reinterpret_cast<const T*>(item);
  if (t->scratch >= count || items[t->scratch] != t) return false;
  *index = uint32_t(t->scratch);
  return true;
}

// The item's position in its list; false for an item the grammar does not list.
bool itemIndex(const GrmHandle* g, const GrmItem* item, uint32_t* index) {
  switch (item->kind) {
    case kGrmItemWord: return listed(g->words, g->wordCount, item, index);
    case kGrmItemRule: return listed(g->rules, g->ruleCount, item, index);
    case kGrmItemTag: return listed(g->tags, g->tagCount, item, index);
    case kGrmItemName: return listed(g->names, g->nameCount, item, index);
    case kGrmItemNull: *index = 0; return item == reinterpret_cast<const GrmItem*>(&g->nullItem);
    default: return false;
  }
}

// Entry items carry no scratch word: their position is searched.
bool entryIndex(const GrmHandle* g, const GrmItem* item, uint32_t* index) {
  for (uint32_t i = 0; i < g->entryCount; ++i)
    if (reinterpret_cast<const GrmItem*>(g->entries[i]) == item) {
      *index = i;
      return true;
    }
  return false;
}

// Writes all node records first and all successor indices after them, the two passes in which
// readNetwork takes them. Positions are local to one list, so the nodes are numbered afresh for
// each.
QxResult putNetwork(Out* o, const GrmHandle* g, GrmNode* const* nodes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) nodes[i]->scratch = i;
  QxResult r = putU32(o, count);
  for (uint32_t i = 0; i < count && r == 0; ++i) {
    const GrmNode* n = nodes[i];
    uint32_t index = 0;
    const bool known = n->item->kind == kGrmItemEntry ? entryIndex(g, n->item, &index) : itemIndex(g, n->item, &index);
    if (!known) return bnf::kNotBinary;
    r = putU32(o, n->item->kind);
    if (r == 0) r = putU32(o, index);
    if (r == 0) r = putU32(o, grm::nodeFlags(n));
    if (r == 0) r = putU32(o, grm::successorCount(n));
  }
  for (uint32_t i = 0; i < count && r == 0; ++i) {
    const GrmNode* n = nodes[i];
    for (uint32_t s = 0; s < grm::successorCount(n) && r == 0; ++s) {
      const GrmNode* next = n->successors[s];
      // A successor must belong to the same list; one in another rule's body has no position here,
      // and the archive is refused.
      if (next->scratch >= count || nodes[next->scratch] != next) return bnf::kNotBinary;
      r = putU32(o, uint32_t(next->scratch));
    }
  }
  return r;
}

// The number of entries is in the header; only each entry's element count is written here.
// Elements may be rules or names alone, the two kinds that readEntries accepts.
QxResult putEntries(Out* o, const GrmHandle* g) {
  QxResult r = 0;
  for (uint32_t i = 0; i < g->entryCount && r == 0; ++i) {
    const GrmEntryItem* e = g->entries[i];
    r = putU32(o, e->elementCount);
    for (uint32_t k = 0; k < e->elementCount && r == 0; ++k) {
      const GrmItem* element = e->elements[k];
      uint32_t index = 0;
      if ((element->kind != kGrmItemRule && element->kind != kGrmItemName) || !itemIndex(g, element, &index))
        return bnf::kNotBinary;
      r = putU32(o, element->kind);
      if (r == 0) r = putU32(o, index);
    }
  }
  return r;
}

// The first word, the total size, is unknown until everything is written; it goes out as 0 and
// BnfParser_Archive fills it in. The other words are in the order of the header indices that the
// reader uses.
QxResult putHeader(Out* o, const GrmHandle* g, uint32_t root) {
  const uint32_t words[10] = {0,
                              (g->options & kGrmMinimize) ? 1u : 0u,
                              (g->options & kGrmNotModifiable) ? 0u : 1u,
                              g->spelling ? 1u : 0u,
                              g->wordCount,
                              g->entryWordCount,
                              g->tagCount,
                              g->nameCount,
                              g->ruleCount,
                              g->entryCount};
  // The mark is swapped like any other value, so a reader of the target byte order sees 0x1002.
  QxResult r = putU16(o, bnf::kMark);
  if (r == 0) r = putU16(o, uint16_t(o->encoding));
  for (uint32_t i = 0; i < 10 && r == 0; ++i) r = putU32(o, words[i]);
  if (r == 0) r = putString(o, g->name);
  if (r == 0) r = putString(o, g->extraWide);
  if (r == 0) r = putNarrow(o, g->extraNarrow);
  if (r == 0) r = putNarrow(o, g->formatName);
  if (r == 0) r = put(o, g->languageBlock, kGrmLanguageBlockSize);
  if (r == 0) r = putU32(o, root);
  if (r == 0) r = putRecord(o, g->boundary);
  if (r == 0) r = putRecord(o, g->garbage);
  return r;
}

// Runs once per BnfParser_Archive call, to measure or to write, and must produce the same bytes
// both times for the measured size to hold. The same goes for the extension called at its end.
QxResult putGrammar(void* parser, GrmHandle* g, Out* o) {
  // Numbering must come first: the header already uses the network rule's position. The entry
  // words get no numbers, as itemIndex looks words up in the vocabulary only.
  number(g->words, g->wordCount);
  number(g->rules, g->ruleCount);
  number(g->tags, g->tagCount);
  number(g->names, g->nameCount);
  GrmRule* networkRule = nullptr;
  GrmFindNetworkRule(g, &networkRule);
  QxResult r = putHeader(o, g, networkRule ? uint32_t(networkRule->scratch) : bnf::kNoRootRule);
  for (uint32_t i = 0; i < g->wordCount && r == 0; ++i) r = putWord(o, g->words[i]);
  for (uint32_t i = 0; i < g->entryWordCount && r == 0; ++i) r = putWord(o, g->entryWords[i]);
  for (uint32_t i = 0; i < g->tagCount && r == 0; ++i) r = putString(o, g->tags[i]->name);
  for (uint32_t i = 0; i < g->nameCount && r == 0; ++i) r = putString(o, g->names[i]->name);
  for (uint32_t i = 0; i < g->ruleCount && r == 0; ++i) {
    const GrmRule* rule = g->rules[i];
    r = putString(o, rule->name);
    if (r == 0) r = putU32(o, rule->defined ? 1 : 0);
    if (r == 0) r = putU32(o, rule->nullable[0] ? 1 : 0);
    if (r == 0) r = putU32(o, rule->nullable[1] ? 1 : 0);
    if (r == 0) r = putU32(o, rule->flags);
  }
  if (r == 0) r = putEntries(o, g);
  for (uint32_t i = 0; i < g->ruleCount && r == 0; ++i) r = putNetwork(o, g, g->rules[i]->nodes, g->rules[i]->nodeCount);
  // When a rule's body is the network, its nodes have just been written with that rule, so a count
  // of 0 stands here and the reader shares the root rule's list.
  if (r == 0) r = networkRule ? putU32(o, 0) : putNetwork(o, g, g->network, g->networkCount);
  if (r == 0) r = bnf::slots(parser).ArchiveExtension(parser, g, o, putString);
  return r;
}

// With several encoding bits set, UTF-16 wins over UTF-32 and that over UTF-8; with none it is
// UTF-16, the one encoding that BnfParser_Parse takes back.
uint32_t encodingOf(uint32_t options) {
  if (options & kBnfUtf16) return bnf::kUtf16;
  if (options & kBnfUtf32) return bnf::kUtf32;
  if (options & kBnfUtf8) return bnf::kUtf8;
  return bnf::kUtf16;
}

}  // namespace

extern "C" QxResult BnfParser_Archive(void* parser, GrmHandle* grammar, void* buffer, uint32_t* size,
                                      uint32_t options) {
  if (!grammar) return bnf::kNullGrammar;
  // *size is read only when there is a buffer, so a measuring call may pass it unset.
  const uint32_t given = buffer ? *size : 0;
  // Fills the whole capacity, so bytes beyond the size written do not keep their old contents.
  if (buffer) std::memset(buffer, 0xAA, given);
  Out o{};
  // Host order wins when both order bits are set and is also the default.
  o.swap = (options & kBnfHostOrder) ? 0 : (options & kBnfSwappedOrder) ? 1 : 0;
  o.encoding = encodingOf(options);
  QxResult r = srvspi_MemblockInit(&o.cursor, given, buffer);
  if (r == 0) r = putGrammar(parser, grammar, &o);
  // On failure *size keeps its value, while the buffer may be partly written.
  if (r != 0) return r;
  uint32_t used = 0;
  srvspi_MemblockGetUsed(&o.cursor, &used);
  *size = used;
  if (buffer) {
    // The total goes to offset 4, behind the 2-byte mark and the 2-byte encoding. It bypasses
    // putU32, so it has to be swapped here.
    const uint32_t total = o.swap ? swap32(used) : used;
    std::memcpy(static_cast<uint8_t*>(buffer) + 4, &total, 4);
  }
  return 0;
}

#endif  // !QX_EDITION_CE5
