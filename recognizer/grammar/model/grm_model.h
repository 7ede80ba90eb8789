#pragma once
// The grammar compiler's network model and the records of the grammar store.
//
// Everything a network node can carry is an item that begins with a kind
// word: words, rules, tags, names, the grammar itself, the grammar's null
// item and entry items. A network is a list of nodes; a node carries one
// item, a flag byte, its successor count and a pointer-sized scratch word.
// Rule bodies, a grammar's compiled network and a context's network all
// have this form. The grammar record owns every item it lists and every
// node of its rule bodies; all of it lives on the heap of the grammar's
// resource record.
#include <cstddef>
#include <cstdint>

#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"
#if QX_EDITION_CE5
#include "runtime/qx_section.h"
#endif

extern "C" {

enum GrmItemKind : uint32_t {
  kGrmItemWord = 1,
  kGrmItemRule = 2,
  kGrmItemTag = 3,
  kGrmItemName = 4,
  kGrmItemGrammar = 5,
  kGrmItemNull = 6,
  kGrmItemEntry = 7,
};

enum GrmNodeFlag : uint32_t {
  kGrmNodeInitial = 1,
  kGrmNodeFinal = 2,
  kGrmNodeLinked = 4,
  kGrmNodeMark = 8,
  kGrmNodeGarbage = 16,
  kGrmNodeFilling = 32,
  kGrmNodeDisabled = 64,
};

enum GrmRuleFlag : uint32_t {
  kGrmRuleRoot = 1,
  kGrmRuleExported = 2,
  kGrmRuleImport = 4,
  kGrmRuleActivatable = 8,
  kGrmRuleModifiable = 16,
  kGrmRuleGarbageCopies = 32,
  kGrmRuleInNetwork = 64,
  kGrmRuleHasReferences = 128,
  kGrmRuleExpanding = 0x2000,
  kGrmRuleIsNetwork = 0x4000,
  kGrmRuleExpanded = 0x8000,
};

enum GrmWordFlag : uint32_t {
  kGrmWordPending = 0x10000,
  kGrmWordGarbage = 0x20000,
  kGrmWordUnique = 0x40000,
  kGrmWordAskLexicon = 0x80000,
};

enum GrmOption : uint32_t {
  kGrmAllRulesActivatable = 1,
  kGrmAllRulesModifiable = 2,
  kGrmNoCompile = 4,
  kGrmMinimize = 8,
  kGrmRemovePronunciations = 16,
  kGrmNotModifiable = 32,
  kGrmTerminalsInModifiable = 64,
};

enum : uint32_t { kGrmAnyValue = 0xFFFFFFFFu };

// The two nullable words of a rule: declared by its definition (the rule can
// match nothing) and derived by expansion.
enum : uint32_t { kGrmDeclaredNullable = 0, kGrmDerivedNullable = 1 };

typedef struct GrmItem {
  uint32_t kind;
} GrmItem;

typedef struct GrmNode {
  GrmItem* item;
  uint32_t flagsAndCount;  // low 8 bits node flags, upper 24 bits successor count
  uintptr_t scratch;       // per pass: copy pointer, state index, visited mark
  struct GrmNode** successors;  // heap array, null when the count is 0
} GrmNode;

// A pronunciation record; the data is owned by the word that holds it.
typedef struct GrmPronRecord {
  uint32_t kind;
  uint32_t tag;
  uint32_t size;
  void* data;
} GrmPronRecord;

typedef struct GrmWord {
  uint32_t kind;  // 1
  uintptr_t scratch;
  char16_t* text;
  uint32_t flags;
  uint32_t value;
  uint32_t recordCount;
  uint32_t refCount;
  GrmPronRecord* records;
} GrmWord;

typedef struct GrmRule {
  uint32_t kind;  // 2
  uintptr_t scratch;
  char16_t* name;  // empty for an anonymous rule
  uint32_t flags;
  uint32_t defined;
  uint32_t nullable[2];  // [kGrmDeclaredNullable], [kGrmDerivedNullable]
  uint32_t nodeCount;
  GrmNode** nodes;
#if !QX_EDITION_CE5
  uint32_t parserCount;  // arcs the SAPI grammar parser added (the CE 5 edition keeps no count)
#endif
  // Unused room after the body's last node (GrmRuleReserveNodes): held only
  // while a parser defines the rule, 0 at every other time.
  uint32_t spareNodes;
  uint32_t expandedCount;
  GrmNode** expanded;
  uint32_t refCount;
  uint32_t attributeCount;
  char16_t** attributes;
} GrmRule;

// A tag (kind 3) or a name item (kind 4).
typedef struct GrmTag {
  uint32_t kind;
  uintptr_t scratch;
  char16_t* name;
} GrmTag;
typedef GrmTag GrmNameItem;

typedef struct GrmNullItem {
  uint32_t kind;  // 6
  uint32_t zero[2];
} GrmNullItem;

typedef struct GrmHandle GrmHandle;

typedef struct GrmEntryItem {
  uint32_t kind;  // 7
  GrmHandle* owner;
  GrmItem** elements;  // owned copy
  uint32_t elementCount;
} GrmEntryItem;

// Diagnostics go to the caller as one wide message each; the answer becomes
// the reporting operation's result when it is a failure.
typedef QxResult (*GrmMessageCallback)(const char16_t* message, void* context);
typedef void (*GrmRuleFreeHook)(GrmHandle* grammar, GrmRule* rule);
// The hook a grammar may carry for its grammar contexts: called with the
// context, the caller's argument, the answer word, the options word and the
// third word of the caller's block.
typedef struct GrmCtxHandle GrmCtxHandle;
typedef QxResult (*GrmContextHook)(GrmCtxHandle* context, uintptr_t argument, uintptr_t* answer, uint32_t options,
                                   uintptr_t blockWord);

typedef struct GrmPair {
  void* block;  // owned
  uintptr_t word;
} GrmPair;

enum : uint32_t { kGrmLanguageBlockSize = 128 };

struct GrmHandle {
  uint32_t kind;  // 5
  char16_t* name;
  ResourceRecord* resource;
  ResourceHandle resourceHandle;
  uint32_t pairCount;
  GrmPair* pairs;
  const void* lexicon;  // the Lex interface of a lexicon object
  uint32_t ruleCount;
  GrmRule** rules;
  uint32_t wordCount;
  uint32_t wordCapacity;
  GrmWord** words;
  uint32_t entryWordCount;
  uint32_t entryWordCapacity;
  GrmWord** entryWords;  // pronunciation entries
  uint32_t tagCount;
  GrmTag** tags;
  uint32_t nameCount;
  uint32_t nameCapacity;
  GrmNameItem** names;
  uint32_t entryCount;
  uint32_t entryCapacity;
  GrmEntryItem** entries;
  uint32_t spelling;
  char16_t* extraWide;
  SafeHandle secondHandle;
  GrmNullItem nullItem;
  uint32_t networkCount;
  GrmNode** network;
  GrmPronRecord boundary;
  GrmPronRecord garbage;
  GrmMessageCallback callback;
  uint32_t contextUseCount;
  void* callbackContext;
  uint8_t languageBlock[kGrmLanguageBlockSize];
  uint32_t editing;
  uint32_t options;
  char* formatName;
  char* extraNarrow;
  GrmRuleFreeHook ruleFreeHook;
  GrmContextHook contextHook;
  void* owner;
  uint32_t revision;
#if QX_EDITION_CE5
  // Locked around the operations that change the grammar or hand out its
  // content, and by a grammar context while it compiles the grammar
  // (recognizer/grammar/store/grm_section.h).
  SectionHandle section;
#endif
};

}  // extern "C"

namespace grm {

inline uint32_t nodeFlags(const GrmNode* n) { return n->flagsAndCount & 0xFFu; }
inline uint32_t successorCount(const GrmNode* n) { return n->flagsAndCount >> 8; }
inline void setNodeFlags(GrmNode* n, uint32_t flags) { n->flagsAndCount |= flags & 0xFFu; }
inline void clearNodeFlags(GrmNode* n, uint32_t flags) { n->flagsAndCount &= ~(flags & 0xFFu); }
inline void setSuccessorCount(GrmNode* n, uint32_t count) { n->flagsAndCount = (n->flagsAndCount & 0xFFu) | (count << 8); }

inline HeapHandle heapOf(const GrmHandle* g) { return g->resource->heap; }

// The name of a rule, tag or name item; the text of a word; null for others.
const char16_t* itemName(const GrmItem* item);

// A node over the item with the flags and no successors, or null.
GrmNode* newNode(GrmHandle* g, GrmItem* item, uint32_t flags);
// Frees the node and its successor array.
void freeNode(GrmHandle* g, GrmNode* node);
// Appends a successor; false when out of memory (the node unchanged).
bool addSuccessor(GrmHandle* g, GrmNode* from, GrmNode* to);

// Wide-string helpers on the grammar's heap.
size_t wideLength(const char16_t* s);
int wideCompare(const char16_t* a, const char16_t* b);  // 16-bit code-unit order
bool wideEqual(const char16_t* a, const char16_t* b);
char16_t* wideCopy(GrmHandle* g, const char16_t* s);  // null when out of memory; null s copies as ""

// Takes the first entry equal to `item` out of a pointer array (later
// entries move down); false when there is none.
template <class T>
bool removeEntry(T** array, uint32_t* count, const T* item) {
  uint32_t at = 0;
  while (at < *count && array[at] != item) ++at;
  if (at == *count) return false;
  for (uint32_t i = at + 1; i < *count; ++i) array[i - 1] = array[i];
  --*count;
  return true;
}

// Grows a pointer array of *capacity entries by step entries when it is full.
bool reserveOne(GrmHandle* g, void*** array, uint32_t count, uint32_t* capacity, uint32_t step);

}  // namespace grm
