// Restoring a grammar from a binary grammar buffer. Every count is checked
// against the bytes left before anything is allocated for it, and every
// item kind, item index and successor index before it is used; whatever
// does not hold is refused as not a binary grammar. The grammar is kept
// consistent at every step, so that the half-restored grammar can be
// closed after a failure.
#include <algorithm>
#include <cstring>

#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"

#if !QX_EDITION_CE5

namespace {

// The fewest bytes that each element of a list can take.
constexpr uint32_t kMinString = 4;
// A record with no data still has its size, tag and kind words.
constexpr uint32_t kMinRecord = 12;
// An empty string pads to 4 bytes; the 12 are the flags, the value and the record count.
constexpr uint32_t kMinWord = kMinString + 12;
// The 16 bytes are the defined word, the two nullable words and the flags.
constexpr uint32_t kMinRule = kMinString + 16;
constexpr uint32_t kMinElement = 8;
// Exact, not a minimum: kind, index, flags and successor count. The successor indices follow after
// the last node of the list.
constexpr uint32_t kNode = 16;
constexpr uint32_t kMaxSuccessors = 0xFFFFFFu;  // the node's 24-bit count

constexpr QxResult kBad = bnf::kNotBinary;
constexpr QxResult kNoMemory = bnf::kNoMemory;

// Rounds up to a multiple of 4: 5 gives 8 and 8 stays 8. Above 0xFFFFFFFC the sum wraps to 0, so a
// size taken from the buffer must be compared with the bytes left before it is padded.
uint32_t padded(uint32_t n) { return (n + 3u) & ~3u; }

// Reading position over the caller's buffer. Once a take runs short, `bad` stays set, left()
// answers 0 and each later take fails too, so a chain of reads may be tested at its end.
struct In {
  MemblockCursor cursor;
  const uint8_t* base;
  bool bad = false;

  uint32_t left() const { return bad ? 0 : cursor.size - cursor.used; }
  // Looks at the next byte without consuming it; the string readers scan from here before they
  // take anything.
  const uint8_t* at() const { return base + cursor.used; }
  // Takes n bytes; null (and bad from then on) when fewer are left.
  const uint8_t* take(uint32_t n) {
    if (bad || n > left()) {
      bad = true;
      return nullptr;
    }
    void* p = nullptr;
    srvspi_MemblockRead(&cursor, n, &p);
    return static_cast<const uint8_t*>(p);
  }
  // Copies bytewise because the buffer need not be aligned. On failure *v keeps its old value,
  // which is why callers start their variables at 0.
  bool u32(uint32_t* v) {
    const uint8_t* p = take(4);
    if (p) std::memcpy(v, p, 4);
    return p != nullptr;
  }
  bool u16(uint16_t* v) {
    const uint8_t* p = take(2);
    if (p) std::memcpy(v, p, 2);
    return p != nullptr;
  }
  // `count` elements of at least `each` bytes fit in what is left.
  bool fits(uint32_t count, uint32_t each) const { return uint64_t(count) * each <= left(); }
};

// Asks for at least one byte, so that null means no memory even for an empty list. The readers
// rely on the zero fill for string terminators, for counts that start at 0 and for pointers not
// yet set.
void* alloc(GrmHandle* g, size_t bytes) { return heap_Calloc(grm::heapOf(g), 1, bytes ? bytes : 1); }

// Finds the terminating zero within the bytes left, then takes the text with its padding. "ab" has
// n = 2, so (2 + 1) * 2 = 6 bytes pad to 8; an empty string takes 4, the minimum used in the count
// checks.
QxResult readString(In* in, GrmHandle* g, char16_t** out) {
  const uint32_t units = in->left() / 2;
  const uint8_t* p = in->at();
  uint32_t n = 0;
  for (;; ++n) {
    if (n >= units) return kBad;
    char16_t c;
    std::memcpy(&c, p + 2 * n, 2);
    if (c == 0) break;
  }
  const uint32_t bytes = padded((n + 1) * 2);
  // The terminator may be the last thing in the buffer with its padding cut off; testing here
  // means the take below cannot return null.
  if (bytes > in->left()) return kBad;
  auto* text = static_cast<char16_t*>(alloc(g, (n + 1) * sizeof(char16_t)));
  if (!text) return kNoMemory;
  // Only the n units are copied; the terminator comes from the zeroed allocation.
  std::memcpy(text, in->take(bytes), n * sizeof(char16_t));
  *out = text;
  return 0;
}

// As readString, but in bytes: "abc" takes 4 bytes and "abcd" takes 8, since the terminator must
// fit as well.
QxResult readNarrow(In* in, GrmHandle* g, char** out) {
  const void* zero = std::memchr(in->at(), 0, in->left());
  if (!zero) return kBad;
  const uint32_t n = uint32_t(static_cast<const uint8_t*>(zero) - in->at());
  const uint32_t bytes = padded(n + 1);
  if (bytes > in->left()) return kBad;
  auto* text = static_cast<char*>(alloc(g, n + 1));
  if (!text) return kNoMemory;
  std::memcpy(text, in->take(bytes), n);
  *out = text;
  return 0;
}

// *rec is assigned only when the data is complete, so a failure leaves the record as it was, with
// no pointer to a partial block.
QxResult readRecord(In* in, GrmHandle* g, GrmPronRecord* rec) {
  uint32_t size = 0, tag = 0, kind = 0;
  if (!in->u32(&size) || !in->u32(&tag) || !in->u32(&kind)) return kBad;
  // Both tests are needed: a size of 0xFFFFFFFD pads to 0 and would pass the second alone.
  if (size > in->left() || padded(size) > in->left()) return kBad;
  void* data = alloc(g, size);
  if (!data) return kNoMemory;
  std::memcpy(data, in->take(padded(size)), size);
  *rec = {kind, tag, size, data};
  return 0;
}

// Builds the word apart from any list and hands it out only when complete; on failure it frees
// what it has built, so the caller has nothing to clean up.
QxResult readWord(In* in, GrmHandle* g, GrmWord** out) {
  auto* w = static_cast<GrmWord*>(alloc(g, sizeof(GrmWord)));
  if (!w) return kNoMemory;
  w->kind = kGrmItemWord;
  QxResult r = readString(in, g, &w->text);
  uint32_t count = 0;
  if (r == 0 && (!in->u32(&w->flags) || !in->u32(&w->value) || !in->u32(&count) || !in->fits(count, kMinRecord)))
    r = kBad;
  w->flags &= ~uint32_t(kGrmWordCompletionFailed);  // kept in memory only, never taken from a file
  if (r == 0 && count && !(w->records = static_cast<GrmPronRecord*>(alloc(g, count * sizeof(GrmPronRecord)))))
    r = kNoMemory;
  // recordCount grows only after a record is complete, so the count that grm::freeWord sees never
  // covers a half-read one.
  for (uint32_t i = 0; i < count && r == 0; ++i)
    if ((r = readRecord(in, g, &w->records[i])) == 0) ++w->recordCount;
  if (r != 0) {
    grm::freeWord(g, w);
    return r;
  }
  *out = w;
  return 0;
}

// Serves both the vocabulary and the entry words. *n is raised after each finished word, so list
// and count agree if a later word fails.
QxResult readWords(In* in, GrmHandle* g, uint32_t count, GrmWord*** list, uint32_t* n, uint32_t* capacity) {
  if (!in->fits(count, kMinWord)) return kBad;
  // Rounds up to the next ten above count, leaving at least one free slot: 0 gives 10, 10 gives 20
  // and 25 gives 30. The check above has already bounded count, so this cannot overflow.
  const uint32_t room = (count / 10 + 1) * 10;
  if (!(*list = static_cast<GrmWord**>(alloc(g, room * sizeof(GrmWord*))))) return kNoMemory;
  *capacity = room;
  for (uint32_t i = 0; i < count; ++i) {
    const QxResult r = readWord(in, g, &(*list)[*n]);
    if (r != 0) return r;
    ++*n;
  }
  return 0;
}

// Tags and names share the GrmTag layout; the kind stored in each item tells them apart. The list
// is allocated for exactly `count` items.
QxResult readNamed(In* in, GrmHandle* g, uint32_t kind, uint32_t count, GrmTag*** list, uint32_t* n) {
  if (!in->fits(count, kMinString)) return kBad;
  if (!(*list = static_cast<GrmTag**>(alloc(g, count * sizeof(GrmTag*))))) return kNoMemory;
  for (uint32_t i = 0; i < count; ++i) {
    auto* t = static_cast<GrmTag*>(alloc(g, sizeof(GrmTag)));
    if (!t) return kNoMemory;
    t->kind = kind;
    const QxResult r = readString(in, g, &t->name);
    if (r != 0) {
      heap_Free(grm::heapOf(g), t);
      return r;
    }
    (*list)[(*n)++] = t;
  }
  return 0;
}

// Reads the rules' names and properties only. Their bodies come later, because a node may refer to
// a rule that stands further on in this list.
QxResult readRules(In* in, GrmHandle* g, uint32_t count) {
  if (!in->fits(count, kMinRule)) return kBad;
  if (!(g->rules = static_cast<GrmRule**>(alloc(g, count * sizeof(GrmRule*))))) return kNoMemory;
  for (uint32_t i = 0; i < count; ++i) {
    auto* rule = static_cast<GrmRule*>(alloc(g, sizeof(GrmRule)));
    if (!rule) return kNoMemory;
    rule->kind = kGrmItemRule;
    QxResult r = readString(in, g, &rule->name);
    if (r == 0 && (!in->u32(&rule->defined) || !in->u32(&rule->nullable[0]) || !in->u32(&rule->nullable[1]) ||
                   !in->u32(&rule->flags)))
      r = kBad;
    if (r != 0) {
      heap_Free(grm::heapOf(g), rule->name);
      heap_Free(grm::heapOf(g), rule);
      return r;
    }
    // Any nonzero word counts as true and is stored as 1.
    rule->defined = rule->defined != 0;
    rule->nullable[0] = rule->nullable[0] != 0;
    rule->nullable[1] = rule->nullable[1] != 0;
    g->rules[g->ruleCount++] = rule;
  }
  return 0;
}

// Needs the rules and names to be in place already, since each element is turned into a pointer
// into those lists at once.
QxResult readEntries(In* in, GrmHandle* g, uint32_t count) {
  if (!in->fits(count, 4)) return kBad;
  const uint32_t room = (count / 10 + 1) * 10;
  if (!(g->entries = static_cast<GrmEntryItem**>(alloc(g, room * sizeof(GrmEntryItem*))))) return kNoMemory;
  g->entryCapacity = room;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t elements = 0;
    if (!in->u32(&elements) || !in->fits(elements, kMinElement)) return kBad;
    auto* e = static_cast<GrmEntryItem*>(alloc(g, sizeof(GrmEntryItem)));
    if (e) e->elements = static_cast<GrmItem**>(alloc(g, elements * sizeof(GrmItem*)));
    if (!e || !e->elements) {
      heap_Free(grm::heapOf(g), e);
      return kNoMemory;
    }
    e->kind = kGrmItemEntry;
    e->owner = g;
    e->elementCount = elements;
    // The entry joins the list before its elements are resolved, so a bad element leaves it owned
    // by the grammar; the slots not yet filled are still null.
    g->entries[g->entryCount++] = e;
    for (uint32_t k = 0; k < elements; ++k) {
      uint32_t kind = 0, index = 0;
      if (!in->u32(&kind) || !in->u32(&index)) return kBad;
      if (kind == kGrmItemRule && index < g->ruleCount)
        e->elements[k] = reinterpret_cast<GrmItem*>(g->rules[index]);
      else if (kind == kGrmItemName && index < g->nameCount)
        e->elements[k] = reinterpret_cast<GrmItem*>(g->names[index]);
      else
        return kBad;
    }
  }
  return 0;
}

// Turns a kind and a position into the item, or null when the kind is unknown or the position is
// past the list. The null item lives in the grammar handle itself, so its only valid index is 0.
GrmItem* itemAt(GrmHandle* g, uint32_t kind, uint32_t index) {
  switch (kind) {
    case kGrmItemWord: return index < g->wordCount ? reinterpret_cast<GrmItem*>(g->words[index]) : nullptr;
    case kGrmItemRule: return index < g->ruleCount ? reinterpret_cast<GrmItem*>(g->rules[index]) : nullptr;
    case kGrmItemTag: return index < g->tagCount ? reinterpret_cast<GrmItem*>(g->tags[index]) : nullptr;
    case kGrmItemName: return index < g->nameCount ? reinterpret_cast<GrmItem*>(g->names[index]) : nullptr;
    case kGrmItemNull: return index == 0 ? reinterpret_cast<GrmItem*>(&g->nullItem) : nullptr;
    case kGrmItemEntry: return index < g->entryCount ? reinterpret_cast<GrmItem*>(g->entries[index]) : nullptr;
    default: return nullptr;
  }
}

// A node list: the node records, then the successor indices of every node
// that has successors. A node's successor count waits in its scratch word
// until its successors are read.
QxResult readNetwork(In* in, GrmHandle* g, GrmNode*** nodes, uint32_t* count) {
  uint32_t n = 0;
  if (!in->u32(&n) || !in->fits(n, kNode)) return kBad;
  if (n == 0) return 0;
  if (!(*nodes = static_cast<GrmNode**>(alloc(g, n * sizeof(GrmNode*))))) return kNoMemory;
  // Summed in 64 bits, so that many large counts cannot wrap round to a small total.
  uint64_t successors = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t kind = 0, index = 0, flags = 0, next = 0;
    if (!in->u32(&kind) || !in->u32(&index) || !in->u32(&flags) || !in->u32(&next)) return kBad;
    GrmItem* item = itemAt(g, kind, index);
    successors += next;
    // The flags must fit a byte and the successor count its 24-bit field; a larger value is
    // refused here, before the node is made.
    if (!item || flags > 0xFFu || next > kMaxSuccessors) return kBad;
    GrmNode* node = grm::newNode(g, item, flags);
    if (!node) return kNoMemory;
    node->scratch = next;
    (*nodes)[(*count)++] = node;
  }
  // Checks the sum before any successor list is allocated. Three nodes with 2, 1 and 0 successors
  // need 12 more bytes.
  if (successors * 4 > in->left()) return kBad;
  // A second pass is needed because a successor may stand later in the list or be the node itself;
  // by now every index below n has its node.
  for (uint32_t i = 0; i < n; ++i) {
    GrmNode* node = (*nodes)[i];
    const auto next = uint32_t(node->scratch);
    node->scratch = 0;
    if (next == 0) continue;
    if (!(node->successors = static_cast<GrmNode**>(alloc(g, next * sizeof(GrmNode*))))) return kNoMemory;
    for (uint32_t s = 0; s < next; ++s) {
      uint32_t index = 0;
      if (!in->u32(&index) || index >= n) {
        grm::setSuccessorCount(node, s);  // the indices read so far stay valid
        return kBad;
      }
      node->successors[s] = (*nodes)[index];
    }
    grm::setSuccessorCount(node, next);
  }
  return 0;
}

// Nodes over a rule in a rule body or the network, and over a word in a rule
// body, count as references to it.
void countReferences(GrmHandle* g) {
  grm::recountRuleReferences(g);
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    const GrmRule* rule = g->rules[i];
    for (uint32_t k = 0; k < rule->nodeCount; ++k) {
      GrmItem* item = rule->nodes[k]->item;
      if (item->kind == kGrmItemWord) ++reinterpret_cast<GrmWord*>(item)->refCount;
    }
  }
}

// Vocabulary order: text, unique words after the others, then value.
bool wordBefore(const GrmWord* a, const GrmWord* b) {
  const int c = grm::wideCompare(a->text, b->text);
  if (c != 0) return c < 0;
  const bool ua = a->flags & kGrmWordUnique, ub = b->flags & kGrmWordUnique;
  // The flags differ here, so a comes first exactly when b is the unique one.
  if (ua != ub) return ub;
  return a->value < b->value;
}

QxResult reportNotBinary(GrmHandle* g, GrmReportFunction report) {
  return grm::after(report(g, u"Specified buffer is not of type \"QX BIN\"."), kBad);
}

// Takes over `text` and frees the string that the field held before.
void replace(GrmHandle* g, char** field, char* text) {
  heap_Free(grm::heapOf(g), *field);
  *field = text;
}

QxResult readTexts(In* in, GrmHandle* g) {
  QxResult r = readString(in, g, &g->name);
  if (r == 0) r = readString(in, g, &g->extraWide);
  if (r == 0) r = readNarrow(in, g, &g->extraNarrow);
  char* format = nullptr;
  if (r == 0 && (r = readNarrow(in, g, &format)) == 0) replace(g, &g->formatName, format);
  return r;
}

// Reads the parts in the order in which putGrammar writes them. The order also serves the
// references: entries need rules and names, and nodes may need any of the lists, so the bodies
// come after all of them.
QxResult readGrammar(void* parser, In* in, GrmHandle* g, const uint32_t* header, GrmReportFunction report) {
  QxResult r = readTexts(in, g);
  if (r != 0) return r;
  const uint8_t* language = in->take(kGrmLanguageBlockSize);
  if (!language) return kBad;
  // The grammar must already carry its language block; the one in the buffer is compared with it
  // and not stored.
  if (std::memcmp(language, g->languageBlock, kGrmLanguageBlockSize) != 0)
    return grm::after(report(g, u"Language mismatch."), bnf::kLanguageMismatch);
  uint32_t root = 0;
  if (!in->u32(&root)) return kBad;
  if ((r = readRecord(in, g, &g->boundary)) != 0 || (r = readRecord(in, g, &g->garbage)) != 0) return r;
  if ((r = readWords(in, g, header[4], &g->words, &g->wordCount, &g->wordCapacity)) != 0) return r;
  if ((r = readWords(in, g, header[5], &g->entryWords, &g->entryWordCount, &g->entryWordCapacity)) != 0) return r;
  if ((r = readNamed(in, g, kGrmItemTag, header[6], &g->tags, &g->tagCount)) != 0) return r;
  if ((r = readNamed(in, g, kGrmItemName, header[7], &g->names, &g->nameCount)) != 0) return r;
  // readNamed allocates no spare slots, so the capacity is the count itself.
  g->nameCapacity = g->nameCount;
  if ((r = readRules(in, g, header[8])) != 0 || (r = readEntries(in, g, header[9])) != 0) return r;
  for (uint32_t i = 0; i < g->ruleCount; ++i)
    if ((r = readNetwork(in, g, &g->rules[i]->nodes, &g->rules[i]->nodeCount)) != 0) return r;
  // The network flag tells that a rule's body is the network: only the
  // root rule's can be, and only when it holds nodes.
  for (uint32_t i = 0; i < g->ruleCount; ++i)
    if ((g->rules[i]->flags & kGrmRuleIsNetwork) && (i != root || g->rules[i]->nodeCount == 0)) return kBad;
  // Without a root rule the network has a node list of its own. With one, the buffer holds a count
  // of 0 in its place, and the network shares the root rule's node array instead of having a copy.
  if (root == bnf::kNoRootRule) {
    if ((r = readNetwork(in, g, &g->network, &g->networkCount)) != 0) return r;
  } else {
    uint32_t count = 0;
    if (root >= g->ruleCount || !in->u32(&count) || count != 0) return kBad;
    g->network = g->rules[root]->nodes;
    g->networkCount = g->rules[root]->nodeCount;
  }
  countReferences(g);
  // The extension gets the cursor just behind the grammar. The words still stand in buffer order
  // at this point, so an index written by the archive still matches its word.
  r = bnf::slots(parser).ParseExtension(parser, g, &in->cursor);
  if (grm::failed(r)) return r;
  // Sorting must wait until here: itemAt resolves word indices by buffer order. Nodes hold
  // pointers to the words, so moving the list's entries does not disturb them.
  std::stable_sort(g->words, g->words + g->wordCount, wordBefore);
  return r;
}

}  // namespace

extern "C" QxResult BnfParser_Parse(void* parser, GrmHandle* grammar, const void* buffer, uint32_t size,
                                    GrmReportFunction report) {
  if (!grammar) return bnf::kNullGrammar;
  if (!report) report = GrmReportMessage;
  In in{};
  in.base = static_cast<const uint8_t*>(buffer);
  // A null buffer counts as empty whatever `size` says, and is reported as not binary below.
  QxResult r = srvspi_MemblockInit(&in.cursor, buffer ? size : 0, const_cast<void*>(buffer));
  if (r != 0) return r;
  uint16_t mark = 0, encoding = 0;
  // A buffer in the other byte order shows its mark as 0x0210 and is refused here.
  if (!buffer || !in.u16(&mark) || mark != bnf::kMark || !in.u16(&encoding)) return reportNotBinary(grammar, report);
  if (encoding != bnf::kUtf16)
    return grm::after(
        report(grammar, u"The grammar is a valid binary grammar, but contains strings with a incompatible encoding"),
        kBad);
  uint32_t header[10] = {};
  for (uint32_t& word : header)
    if (!in.u32(&word)) return kBad;
  // The first header word is the size of the whole buffer, mark and encoding included, and must
  // match exactly; a buffer with trailing bytes is refused.
  if (header[0] != size) return grm::after(report(grammar, u"Size check failed."), bnf::kSizeCheck);
  // From here on the grammar itself is changed, so a later failure leaves it partly filled.
  if (header[2] == 0) grammar->options |= kGrmNotModifiable;
  if (header[3] != 0) grammar->spelling = 1;
  grammar->ruleFreeHook = nullptr;
  r = readGrammar(parser, &in, grammar, header, report);
  // A read that ran short can never end as success, even when no step passed the failure on.
  return in.bad && !grm::failed(r) ? kBad : r;
}

#endif  // !QX_EDITION_CE5
