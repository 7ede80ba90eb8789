/*
 * Converts phrases between an owned tree of values and the flat record the interfaces pass around.
 * Reading checks counts, spans and text lengths while it copies, and hands the result over only
 * when all of it passed. Writing runs one placement routine twice, first to measure and then to
 * fill a single allocation whose inner pointers all lead back into it. Joining the display texts
 * works on the owned elements alone.
 */
#include "platform/sapi/host/phrase_data.h"

#include <cstring>

#include "platform/com/com_taskmem.h"

namespace sapi::host {

namespace {

// A terminated text of at most kMaxPhraseText characters; false otherwise.
template <class C>
bool readTerminated(const C* text, std::basic_string_view<C>* out) {
  // A null text counts as an empty one, so the two can't be told apart after reading.
  if (!text) {
    *out = {};
    return true;
  }
  size_t n = 0;
  while (text[n]) {
    // Stops the scan of an unterminated text: 65535 characters pass, one more fails.
    if (++n > kMaxPhraseText) return false;
  }
  *out = {text, n};
  return true;
}

bool readPhones(const SPPHONEID* ids, std::vector<SPPHONEID>* out) {
  out->clear();
  if (!ids) return true;
  for (size_t n = 0; ids[n]; ++n) {
    if (n >= kMaxPhraseText) return false;
    out->push_back(ids[n]);
  }
  return true;
}

struct RuleReader {
  uint32_t elements;
  uint32_t rules = 0;

  bool read(const SPPHRASERULE& r, uint32_t depth, PhraseRule* out) {
    // The rule count runs over the whole tree, so it also ends a sibling list that loops back on
    // itself. The root has depth 0, so depth 64 is still accepted.
    if (++rules > kMaxPhraseRules || depth > kMaxPhraseDepth) return false;
    // Compared by subtraction so that first plus count cannot overflow: with 5 elements, a rule
    // starting at 3 may span at most 2.
    if (r.ulFirstElement > elements || r.ulCountOfElements > elements - r.ulFirstElement) return false;
    std::u16string_view name;
    if (!readTerminated(r.pszName, &name)) return false;
    out->name = name;
    out->id = r.ulId;
    out->first = r.ulFirstElement;
    out->count = r.ulCountOfElements;
    out->engineConfidence = r.SREngineConfidence;
    out->confidence = r.Confidence;
    out->children.clear();
    for (const SPPHRASERULE* c = r.pFirstChild; c; c = c->pNextSibling) {
      out->children.emplace_back();
      // The reference to the new child stays valid during the recursion, which grows only the
      // child's own list, not this one.
      if (!read(*c, depth + 1, &out->children.back())) return false;
    }
    return true;
  }
};

// Places the parts of a phrase block: a first pass over a null base only
// measures.
class Block {
 public:
  explicit Block(uint8_t* base) : base_(base) {}
  template <class T>
  T* take(size_t count) {
    // Rounds the offset up to the type's alignment: 13 bytes used and an alignment of 8 give 16.
    used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
    T* p = base_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
    used_ += count * sizeof(T);
    return p;
  }
  template <class C>
  const C* text(const C* data, size_t n) {
    C* p = take<C>(n + 1);
    if (p) {
      if (n) std::memcpy(p, data, n * sizeof(C));
      p[n] = 0;
    }
    return p;
  }
  size_t used() const { return used_; }

 private:
  uint8_t* base_;
  size_t used_ = 0;
};

size_t countRules(const PhraseRule& r) {
  size_t n = 1;
  for (const PhraseRule& c : r.children) n += countRules(c);
  return n;
}

// Takes slots for the children from the shared spare array and their names from the block. While
// measuring, out and the slots are null, but the names are still counted.
void placeRule(const PhraseRule& r, SPPHRASERULE* out, SPPHRASERULE** spare, Block& block) {
  SPPHRASERULE value{};
  value.pszName = block.text(r.name.data(), r.name.size());
  value.ulId = r.id;
  value.ulFirstElement = r.first;
  value.ulCountOfElements = r.count;
  value.SREngineConfidence = r.engineConfidence;
  value.Confidence = r.confidence;
  SPPHRASERULE* previous = nullptr;
  for (const PhraseRule& c : r.children) {
    SPPHRASERULE* slot = *spare ? (*spare)++ : nullptr;
    placeRule(c, slot, spare, block);
    if (previous) {
      // Linked only after the previous child was placed, because placing a rule overwrites its
      // whole slot, links included.
      previous->pNextSibling = slot;
    } else {
      value.pFirstChild = slot;
    }
    previous = slot;
  }
  if (out) *out = value;
}

}  // namespace

PhraseElement PhraseElement::placed(const SPPHRASEELEMENT& record) {
  PhraseElement e;
  e.offset = record.ulAudioStreamOffset;
  e.size = record.ulAudioSizeBytes;
  e.displayAttributes = record.bDisplayAttributes;
  e.actualConfidence = record.ActualConfidence;
  e.engineConfidence = record.SREngineConfidence;
  return e;
}

std::u16string PhraseData::text(uint32_t first, uint32_t count) const {
  std::u16string out;
  if (first >= elements.size()) return out;
  // Widened before adding: 2 + 0xFFFFFFFE would wrap to 0 in 32 bits and give an empty text.
  const size_t end = count == kAll ? elements.size() : std::min<size_t>(elements.size(), size_t(first) + count);
  for (size_t i = first; i < end; ++i) {
    const PhraseElement& e = elements[i];
    // Also strips spaces that belong to the earlier elements' own texts, not just the separators
    // added below.
    if (e.displayAttributes & SPAF_CONSUME_LEADING_SPACES) {
      while (!out.empty() && out.back() == u' ') out.pop_back();
    }
    out += e.display;
    // Trailing spaces go only between elements of the range, so the last one adds none.
    if (i + 1 < end) {
      if (e.displayAttributes & SPAF_TWO_TRAILING_SPACES) {
        out += u"  ";
      } else if (e.displayAttributes & SPAF_ONE_TRAILING_SPACE) {
        out += u' ';
      }
    }
  }
  return out;
}

HRESULT PhraseData::fromPhrase(const SPPHRASE* p, PhraseData* out) {
  if (!p || !out) return E_POINTER;
  if (p->cbSize != sizeof(SPPHRASE)) return E_INVALIDARG;
  const uint32_t n = p->Rule.ulCountOfElements;
  // The record has no element count of its own; the root rule's count serves as one, which is why
  // that rule must start at 0.
  if (p->Rule.ulFirstElement != 0 || n > kMaxPhraseElements || (n && !p->pElements)) return E_INVALIDARG;
  if (p->ulSREnginePrivateDataSize > kMaxPrivateData || (p->ulSREnginePrivateDataSize && !p->pSREnginePrivateData)) {
    return E_INVALIDARG;
  }
  // Filled locally, so a refusal further on leaves the caller's phrase untouched.
  PhraseData d;
  d.language = p->LangID;
  d.grammarId = p->ullGrammarID;
  d.position = p->ullAudioStreamPosition;
  d.audioSize = p->ulAudioSizeBytes;
  d.engineId = p->SREngineID;
  d.privateData.assign(p->pSREnginePrivateData, p->pSREnginePrivateData + p->ulSREnginePrivateDataSize);
  RuleReader reader{n};
  if (!reader.read(p->Rule, 0, &d.rule)) return E_INVALIDARG;
  d.elements.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const SPPHRASEELEMENT& e = p->pElements[i];
    PhraseElement& o = d.elements[i];
    o = PhraseElement::placed(e);
    o.requiredConfidence = e.RequiredConfidence;
    std::u16string_view display, lexical;
    if (!readTerminated(e.pszDisplayText, &display) || !readTerminated(e.pszLexicalForm, &lexical) ||
        !readPhones(e.pszPronunciation, &o.pronunciation)) {
      return E_INVALIDARG;
    }
    o.display = display;
    o.lexical = lexical;
  }
  *out = std::move(d);
  return S_OK;
}

HRESULT PhraseData::toPhrase(SPPHRASE** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The root rule lies inside the phrase record, so only its descendants need slots: a root with
  // two children, one of which has a child, counts 4 and needs 3.
  const size_t children = countRules(rule) - 1;
  // Both passes must take the same parts in the same order, or the measured size would not fit
  // what the second pass writes.
  auto place = [&](uint8_t* base) {
    Block block(base);
    // Taken first, so it sits at offset 0 and the phrase pointer is also the one to free.
    SPPHRASE* phrase = block.take<SPPHRASE>(1);
    SPPHRASERULE* spare = block.take<SPPHRASERULE>(children);
    SPPHRASEELEMENT* items = block.take<SPPHRASEELEMENT>(elements.size());
    SPPHRASE value{};
    value.cbSize = sizeof(SPPHRASE);
    value.LangID = language;
    value.ullGrammarID = grammarId;
    value.ullAudioStreamPosition = position;
    value.ulAudioSizeBytes = audioSize;
    value.SREngineID = engineId;
    placeRule(rule, &value.Rule, &spare, block);
    value.pElements = elements.empty() ? nullptr : items;
    for (size_t i = 0; i < elements.size(); ++i) {
      const PhraseElement& e = elements[i];
      SPPHRASEELEMENT o{};
      o.ulAudioStreamOffset = e.offset;
      o.ulAudioSizeBytes = e.size;
      o.pszDisplayText = block.text(e.display.data(), e.display.size());
      o.pszLexicalForm = block.text(e.lexical.data(), e.lexical.size());
      // No pronunciation becomes a null pointer, whereas an empty display or lexical text still
      // gets its terminator.
      o.pszPronunciation =
          e.pronunciation.empty() ? nullptr : block.text(e.pronunciation.data(), e.pronunciation.size());
      o.bDisplayAttributes = e.displayAttributes;
      o.RequiredConfidence = e.requiredConfidence;
      o.ActualConfidence = e.actualConfidence;
      o.SREngineConfidence = e.engineConfidence;
      if (items) items[i] = o;
    }
    uint8_t* data = block.take<uint8_t>(privateData.size());
    if (data && !privateData.empty()) std::memcpy(data, privateData.data(), privateData.size());
    value.ulSREnginePrivateDataSize = uint32_t(privateData.size());
    value.pSREnginePrivateData = privateData.empty() ? nullptr : data;
    // Written last, once the rule, element and private data pointers in the local copy are set.
    if (phrase) *phrase = value;
    return block.used();
  };
  const size_t size = place(nullptr);
  auto* base = static_cast<uint8_t*>(CoTaskMemAlloc(size));
  if (!base) return E_OUTOFMEMORY;
  place(base);
  *out = reinterpret_cast<SPPHRASE*>(base);
  return S_OK;
}

}  // namespace sapi::host
