/*
 * Rewrites a decoded context image as a word graph in the engine's grammar record. The constructor
 * checks the layout, decodes the image, takes the search mode from its flags, numbers the entries
 * as arcs, and then fills one word and one arc per entry. The finished record holds plain pointers
 * into the object's own containers, so it is usable as long as the object lives. Deques hold what
 * is pointed to while the loop still adds to them; the two vectors are linked in at the end.
 */
#include "tools/decode/context_grammar.h"

#include <cstring>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/ctxdata/ctximage_model.h"

namespace decode {

namespace {

constexpr uint16_t kPhonetic = 1;
// The image flags that choose a search, in the order the engine reads them.
enum : uint32_t { kFlagTwoPass = 1, kFlagTree = 2, kFlagWordNet = 16, kFlagGraph = 32, kFlagPrebuilt = 64 };

// The order of the tests decides when several flags are set: 3 (two-pass and tree) gives the
// two-pass mode, and 48 (word net and graph) gives a word-net mode without reaching the throw.
uint32_t modeOf(uint32_t flags) {
  if (flags & kFlagWordNet) return kAsrModeWordNetFlag16;
  if (flags & (kFlagGraph | kFlagPrebuilt)) {
    throw std::runtime_error("the context asks for a graph or prebuilt-tree search, which grammars cannot give");
  }
  if (flags & kFlagTwoPass) return kAsrModeTwoPass;
  if (flags & kFlagTree) return kAsrModeTree;
  return kAsrModeWordNet;
}

// The phoneme symbols of the language, by unit.
std::vector<std::string> symbols(const LngObject& l) {
  std::vector<std::string> out;
  if (!l.phonemeHeader || !l.phonemeSymbols) return out;
  uint16_t count = 0, width = 0;
  std::memcpy(&count, l.phonemeHeader, 2);
  std::memcpy(&width, l.phonemeHeader + 4, 2);
  // An unused symbol still gets its place as an empty string, so that the index in the list stays
  // equal to the unit number. A symbol that fills its whole field has no NUL, hence strnlen.
  for (uint16_t s = 0; s < count; ++s) {
    const char* field = reinterpret_cast<const char*>(l.phonemeSymbols) + size_t(s) * width;
    out.emplace_back(field, strnlen(field, width));
  }
  return out;
}

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

ContextRule::ContextRule(const LngObject& language, const std::vector<uint8_t>& image,
                         const std::vector<std::string>& entryWords) {
  ctximage::Layout layout{};
  if (!ctximage::readLayout(image.data(), image.size(), false, &layout)) {
    throw std::runtime_error("not a compiled context image, or one whose layout does not hold");
  }
  ctximage::Model m;
  ctximage::decode(image.data(), layout, &m);
  searchMode_ = modeOf(m.word(ctximage::kFlags));
  const uint32_t start = m.word(ctximage::kStartEntry), end = m.word(ctximage::kEndEntry);
  const std::vector<std::string> names = symbols(language);
  // The successors of e lie in succ from succFirst[e] up to, not including, succFirst[e + 1].
  // Without bounds in the image each entry has an empty list, so no arc begins, ends or continues.
  const auto successors = [&](uint32_t e) {
    if (!m.hadBounds) return std::vector<uint32_t>{};
    return std::vector<uint32_t>(m.succ.begin() + m.succFirst[e], m.succ.begin() + m.succFirst[e + 1]);
  };

  // Entries become arcs in their order, the start and the end left out.
  std::vector<uint32_t> arcOf(m.entries(), kSapi5NoIndex);
  // The two tables are inverse to each other. With entries 0 to 4, start 0 and end 4, entries 1, 2
  // and 3 become arcs 0, 1 and 2, while arcOf keeps kSapi5NoIndex for 0 and 4.
  std::vector<uint32_t> entryOf;
  for (uint32_t e = 0; e < m.entries(); ++e) {
    if (e == start || e == end) continue;
    arcOf[e] = uint32_t(entryOf.size());
    entryOf.push_back(e);
  }
  std::vector<uint32_t> begins;
  for (uint32_t s : successors(start)) {
    // A start that leads straight to the end lets the rule match without a word; the end has no
    // arc, so the next test leaves it out of begins.
    if (s == end) desc_.emptyMatch = 1;
    if (s < arcOf.size() && arcOf[s] != kSapi5NoIndex) begins.push_back(s);
  }
  for (uint32_t e : entryOf) {
    std::vector<Sapi5PronEntry> prons;
    for (uint32_t i = m.itemFirst[e]; i < m.itemFirst[e + 1]; ++i) {
      const uint16_t* item = m.pool.data() + m.itemStart[i];
      // An item's first value is its kind, which is not counted among the units.
      const size_t units = m.itemStart[i + 1] - m.itemStart[i] - 1;
      std::string bytes;
      if (item[0] == kPhonetic) {
        // Symbols joined by blanks; the string, then the list, closed by a NUL.
        for (size_t k = 0; k < units; ++k) {
          if (item[1 + k] >= names.size() || names[item[1 + k]].empty()) {
            throw std::runtime_error("entry " + std::to_string(e) + " holds unit " + std::to_string(item[1 + k]) +
                                     ", which no phoneme symbol of the language names");
          }
          bytes += (k ? " " : "") + names[item[1 + k]];
        }
        // Both NULs count in the size given below: "w V" takes 3 + 2 = 5 bytes.
        bytes.append(2, '\0');
        // The string is stored before its address is taken, because moving a short string can
        // change where its characters lie. Adding at the end of a deque leaves earlier elements in
        // place, so the pointer stays good.
        bytes_.push_back(std::move(bytes));
        prons.push_back({kSapi5PronPhonemes, uint32_t(bytes_.back().size()), bytes_.back().data()});
      } else {
        bytes_.emplace_back(reinterpret_cast<const char*>(item + 1), 2 * units);
        prons.push_back({kSapi5PronBinary, uint32_t(bytes_.back().size()), bytes_.back().data()});
      }
    }
    prons_.push_back(std::move(prons));
    texts_.push_back(wide(e < entryWords.size() ? entryWords[e] : std::string()));
    // The cell by field: the CE 5 cell has no display text and no owner.
    Sapi5WordCell cell{};
    cell.lexical = texts_.back().c_str();
    cell.pronunciations = prons_.back().empty() ? nullptr : prons_.back().data();
    cell.pronunciationCount = uint32_t(prons_.back().size());
    words_.push_back(cell);
    uint32_t flags = 0;
    std::vector<uint32_t> next;
    for (uint32_t s : successors(e)) {
      if (s == end) flags |= kSapi5ArcEnds;
      else if (s < arcOf.size() && arcOf[s] != kSapi5NoIndex) next.push_back(arcOf[s]);
    }
    for (uint32_t b : begins) {
      if (b == e) flags |= kSapi5ArcBegins;
    }
    next_.push_back(std::move(next));
    arcs_.push_back({kSapi5ArcWord, uint32_t(words_.size() - 1), flags, e, uint32_t(next_.back().size()),
                     next_.back().empty() ? nullptr : next_.back().data()});
  }
  // words_ and arcs_ may move their cells as they grow, so their addresses are taken after the
  // last one is in.
  desc_.kind = kSapi5DescKind;
  desc_.wordCount = uint32_t(words_.size());
  desc_.words = words_.empty() ? nullptr : words_.data();
  desc_.arcCount = uint32_t(arcs_.size());
  desc_.arcs = arcs_.empty() ? nullptr : arcs_.data();
}

}  // namespace decode
