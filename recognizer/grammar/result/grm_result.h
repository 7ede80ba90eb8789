#pragma once
// The result grammar: the engine's N-best hypotheses (sequences of
// recognised word states with their alternatives) turned into utterances in
// the grammar's terms: which grammar and which activatable rule matched,
// and in order the words (text, value and the engine's two values per word)
// and the tags the path passed. The grammar-result object creates one per
// result over the result record it assembles from the engine's result.
//
// The result grammar reads the record and the grammar context without
// owning them; it owns its utterances, their items and entries, all on the
// context's heap. Texts point into the grammars' words and tags.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/grammar/context/grm_context.h"

extern "C" {

// The result record as the result object assembles it from the engine's
// result: the kind (0 to 3) and the engine's hypothesis list.
typedef struct GrmResultRecord {
  uint32_t kind;
  uint32_t hypothesisCount;
  const AsrHypothesis* hypotheses;
} GrmResultRecord;

enum : uint32_t { kGrmNoPosition = 0xFFFFFFFFu };

// One reading of a result item: a word's value and text with the engine's
// two values, or a tag's name (value and values 0xFFFFFFFF).
typedef struct GrmResultEntry {
  uint32_t value;
  const char16_t* text;
  uint32_t zero;
  uint32_t first;
  uint32_t second;
} GrmResultEntry;

enum : uint32_t { kGrmResultWord = 0, kGrmResultGarbage = 1 };

typedef struct GrmResultItem {
  GrmResultEntry* entries;
  uint32_t start, end;
  uint32_t kind;  // kGrmResultGarbage for a garbage word
  uint32_t tag;   // 1 for a tag
  uint32_t entryCount;
} GrmResultItem;

typedef struct GrmUtterance {
  void* owner;  // the owner value the matched rule's grammar was opened with
  uint32_t confidence;
  uint32_t second;
  uint32_t start, end;
  const char16_t* ruleId;  // the matched rule's name
  uint32_t itemCount;
  GrmResultItem* items;
} GrmUtterance;

typedef struct GrmResHandle {
  GrmCtxHandle* context;
  const GrmResultRecord* record;
  uint32_t utteranceCount;
  GrmUtterance** utterances;
} GrmResHandle;

// At most `maximum` utterances are kept (0: no limit). Letter mode gives an
// item per recognised position with one entry per alternative.
QxResult GrmResCreate(GrmCtxHandle* context, uint32_t maximum, const GrmResultRecord* record, uint32_t timeOffset,
                      uint32_t letterMode, GrmResHandle** result);
QxResult GrmResGetNbrOfUtterances(const GrmResHandle* result, uint32_t* count);
QxResult GrmResGetType(const GrmResHandle* result, uint32_t* kind);
QxResult GrmResGetUtterance(const GrmResHandle* result, uint32_t index, const GrmUtterance** utterance);
QxResult GrmResDestroy(GrmResHandle** result);
QxResult GrmResGetVersion(uint32_t* version);

}  // extern "C"

namespace grm {

inline constexpr QxResult kResNullPointer = qx::result(0x82112006);
inline constexpr QxResult kResNoMemory = qx::result(0x8211200a);
inline constexpr QxResult kResBadIndex = 0x82113454;
inline constexpr QxResult kResVersionNull = qx::result(0x82116006);
inline constexpr uint32_t kResVersion = 0x2020000;

}  // namespace grm
