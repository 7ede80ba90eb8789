/*
 * Finds a readable word for each entry of a context image by looking up its pronunciations
 * backwards. The built-in dictionary is walked once, and each phoneme string, turned into unit
 * numbers, becomes a key that leads to its word. Each entry's items are then read from the image
 * as unit lists and looked up until one matches. An entry without a match gets its number in
 * brackets if it is flagged as a word, else an empty string. Trouble with the dictionary is not
 * reported; it just leaves fewer names to find.
 */
#include "tools/decode/entry_words.h"

#include <cstdint>
#include <cstring>
#include <map>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_layout.h"
#include "recognizer/lexicon/dictionary/edct.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"

namespace decode {

namespace {

using Units = std::vector<uint16_t>;

constexpr uint8_t kWordFlag = 0x80;  // an activatable word

// Copied bytewise, because the tables and the pool need not be aligned for wider reads.
uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Symbol -> unit from the phoneme tables (sub-chunk 0x901's count and width).
std::map<std::string, uint16_t> symbolUnits(const LngObject& l) {
  std::map<std::string, uint16_t> out;
  if (!l.phonemeHeader || !l.phonemeSymbols) return out;
  const uint16_t count = u16(l.phonemeHeader), width = u16(l.phonemeHeader + 4);
  for (uint16_t s = 0; s < count; ++s) {
    const char* field = reinterpret_cast<const char*>(l.phonemeSymbols) + size_t(s) * width;
    out.emplace(std::string(field, strnlen(field, width)), s);
  }
  return out;
}

// "w V n" -> units; false when a symbol is unknown.
bool toUnits(const std::string& text, const std::map<std::string, uint16_t>& symbols, Units* out) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    // Without a further blank, find gives npos, which the minimum turns into the end of the text.
    // Repeated blanks make empty pieces, which are skipped.
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) {
      const auto s = symbols.find(text.substr(at, end - at));
      if (s == symbols.end()) return false;
      out->push_back(s->second);
    }
    at = end + 1;
  }
  // Text without a symbol is refused, so an empty unit list is never a key and an item without
  // units finds no word.
  return !out->empty();
}

// Every phoneme-string pronunciation of the built-in dictionary, by its units.
std::map<Units, std::string> pronunciations(const LngObject& l, ResourceHandle resource) {
  std::map<Units, std::string> out;
  if (!l.dictionary || !l.dictionarySize) return out;
  const std::map<std::string, uint16_t> symbols = symbolUnits(l);
  // The dictionary is opened on a copy that is declared before both handles and outlives them, and
  // the language object's bytes stay untouched.
  std::vector<uint8_t> copy(l.dictionary, l.dictionary + l.dictionarySize);
  EdctHandle d{}, it{};
  if (edct_DctOpen(resource, copy.data(), uint32_t(copy.size()), 0, nullptr, nullptr, &d) != 0) return out;
  if (edct_IterOpen(resource, d, &it) == 0) {
    uint32_t end = 0;
    while (edct_IterIsEnd(it, &end) == 0 && !end) {
      const char16_t* key = nullptr;
      EdctEntry* entries = nullptr;
      uint32_t count = 0;
      if (edct_IterGetEntry(it, &key, &entries, &count, nullptr) != 0) break;
      std::string word;
      // Words are plain char strings here: each UTF-16 unit from 0x80 up becomes a '?'.
      for (const char16_t* k = key; k && *k; ++k) word += *k < 0x80 ? char(*k) : '?';
      for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].content != EDCT_CONTENT_BROAD_NARROWS || entries[i].representation != EDCT_REPR_SZZ_STRING) {
          continue;
        }
        // NUL-terminated strings closed by an empty one, within the value's bytes.
        const char* p = static_cast<const char*>(entries[i].data);
        size_t at = 0;
        while (at < entries[i].size && p[at]) {
          const size_t n = strnlen(p + at, entries[i].size - at);
          Units units;
          // emplace keeps the first word for a pronunciation, so of two words that sound alike the
          // one the iterator reaches first names the entry.
          if (toUnits(std::string(p + at, n), symbols, &units)) out.emplace(units, word);
          at += n + 1;
        }
      }
      if (edct_IterNext(it) != 0) break;
    }
    edct_IterClose(it);
  }
  edct_DctClose(d);
  return out;
}

}  // namespace

std::vector<std::string> entryWords(const LngObject& language, const void* image, size_t length) {
  ctximage::Layout layout{};
  if (!ctximage::readLayout(image, length, false, &layout)) return {};
  const auto* p = static_cast<const uint8_t*>(image);
  const uint32_t entries = layout.entries, items = layout.items;
  const uint8_t* a = p + layout.aOffset;
  const uint8_t* pool = p + kCtxHeaderBytes;
  // The dictionary service works through a resource record of its own.
  std::map<Units, std::string> words;
  // Each step needs the one before it, and they are closed in reverse order. If one fails, words
  // stays empty and the entries fall back to their bracketed numbers.
  CritsecClass locks = 0;
  ResourceHandle resource{};
  if (critsec_ClassOpen(&locks) == 0) {
    if (rsrc_Open(language.heap, locks, nullptr, nullptr, &resource) == 0) {
      words = pronunciations(language, resource);
      rsrc_Close(resource);
    }
    critsec_ClassClose(&locks);
  }

  // Item i's units: its kind unit first in the 16-bit pool; bytes in the byte pool.
  const auto itemUnits = [&](uint32_t i) {
    // One array holds entries + 1 entry bounds and then the item bounds. With 3 entries, the
    // bounds of item 0 are at indexes 4 and 5.
    const uint32_t from = u32(a + 4 * (entries + 1 + i)), to = u32(a + 4 * (entries + 2 + i));
    Units u;
    if (layout.bytePool) {
      for (uint32_t k = from; k < to && k < layout.poolBytes; ++k) u.push_back(pool[k]);
    } else {
      // Starts one further on to pass over the kind unit. The limit asks for both bytes of a unit
      // to lie inside the pool.
      for (uint32_t k = from + 1; k < to && 2 * size_t(k) + 2 <= layout.poolBytes; ++k) u.push_back(u16(pool + 2 * k));
    }
    return u;
  };

  std::vector<std::string> out(entries);
  for (uint32_t e = 0; e < entries; ++e) {
    // Entry bounds count from the start of the whole array, so the entry part is subtracted: with
    // 3 entries, a stored 4 means item 0.
    const uint32_t first = u32(a + 4 * e) - (entries + 1), last = u32(a + 4 * (e + 1)) - (entries + 1);
    // Stops at the first item that has a word, so an entry's earlier pronunciations take
    // precedence.
    for (uint32_t i = first; i < last && i < items && out[e].empty(); ++i) {
      const auto w = words.find(itemUnits(i));
      if (w != words.end()) out[e] = w->second;
    }
    if (out[e].empty() && layout.hasFlags) {
      // The flags are as wide as the pool's units, one byte or two per entry. Entry 7 without a
      // dictionary word comes out as "[7]".
      const uint32_t flags = layout.bytePool ? p[layout.bOffset + e] : u16(p + layout.bOffset + 2 * e);
      if (flags & kWordFlag) out[e].append("[").append(std::to_string(e)).append("]");
    }
  }
  return out;
}

}  // namespace decode
