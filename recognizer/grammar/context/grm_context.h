#pragma once
// The grammar context: the grammars one recognition context listens to,
// compiled into a single network of nodes between a start and an end node
// and written out as the compiled context image the recognizer builds its
// search from. The context owns its node list, its nodes, its boundary item
// and its image; entry items stay with their grammars. The grammars are not
// owned: each grammar's context use count is raised for the life of the
// context, so it refuses to close or change meanwhile.
//
// After creation the node list is sorted: start node, end node, word nodes
// (their position is their state index in the image; positions below
// `stateCount`), then tag nodes, then the entry nodes in entry-item order
// (rule activation reads them). Node scratch words hold list positions.
#include <cstdint>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

extern "C" {

// Creation options.
enum GrmCtxOption : uint32_t {
  kGrmCtxMinimize = 1,
  kGrmCtxResolveOnly = 4,
};

// GrmCtxGetInfo ids.
enum GrmCtxInfoId : uint32_t {
  kGrmCtxInfoCounter = 0,
  kGrmCtxInfoStateCount = 2,
  kGrmCtxInfoSettingA = 3,
  kGrmCtxInfoSettingB = 4,
  kGrmCtxInfoSettingC = 5,
  kGrmCtxInfoSettingD = 6,
};

// The six body tables of the image, in body order.
enum GrmCtxTable : uint32_t {
  kGrmCtxStringPool = 0,
  kGrmCtxStateStrings = 1,
  kGrmCtxStringIndex = 2,
  kGrmCtxStateTypes = 3,
  kGrmCtxTransitionStarts = 4,
  kGrmCtxSuccessors = 5,
  kGrmCtxTableCount = 6,
};

typedef struct GrmCtxHandle {
  ResourceRecord* resource;  // the first grammar's after a successful creation
  ResourceHandle resourceHandle;
  GrmHandle** grammars;  // owned copy of the caller's array
  uint32_t grammarCount;
  uint32_t imageSize;
  uint8_t* image;  // owned; null until built and with kGrmCtxResolveOnly
  uint32_t options;
  uint32_t nodeCount;
  GrmNode** nodes;  // owned, with every node
  void* callbackContext;  // stored only
  GrmMessageCallback callback;  // stored only
  // Image counters: states, transitions, pronunciation strings and 16-bit
  // units of pronunciation data.
  uint32_t stateCount;
  uint32_t transitionCount;
  uint32_t stringCount;
  uint32_t unitCount;
  GrmNode* startNode;
  GrmNode* endNode;
  GrmWord* boundary;  // owned; the item of the start and end nodes
  uint32_t counter;  // never set; GrmCtxGetInfo id 0
  uint32_t wordSuccessorTotal;  // successors of the word states, counted while the image is built
  uint32_t tableOffsets[kGrmCtxTableCount];  // byte offsets of the body tables while the image is written
} GrmCtxHandle;

QxResult GrmCtxCreate(ResourceHandle resource, uint32_t reserved1, GrmHandle* const* grammars, uint32_t count,
                      uint32_t reserved2, uint32_t options, GrmMessageCallback callback, void* callbackContext,
                      void** image, GrmCtxHandle** context);
QxResult GrmCtxDestroy(GrmCtxHandle* context);
QxResult GrmCtxGetGrammars(GrmCtxHandle* context, GrmHandle*** grammars, uint32_t* count);
QxResult GrmCtxFreeMemory(GrmCtxHandle* context, void* block);
QxResult GrmFreeMemory(GrmHandle* grammar, void* block);
// With any grammar lacking a hook *answer receives 0 and the result is 0.
// `block` is the caller's block of words (may be null: its third word reads
// as 0).
QxResult GrmCtxCallGrammarHook(GrmCtxHandle* context, uintptr_t argument, uintptr_t* answer,
                               const uintptr_t* block, uint32_t options);
QxResult GrmCtxGetReserved(GrmCtxHandle* context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                           uintptr_t e, uintptr_t* out1, uintptr_t* out2);

// Sorts the node list into context order (see above).
QxResult GrmCtxSortNodes(GrmCtxHandle* context);
// Orders entry items: fewer elements first; equal counts other than one
// element by element by name; single elements by kind, then by name, and
// rule elements by their creation order (grammar's place in the context,
// rule's place in its grammar). <0, 0, >0.
int GrmEntryItemCompare(const GrmCtxHandle* context, const GrmEntryItem* a, const GrmEntryItem* b);

// The last stage of creation: sorts the node list, checks the language
// blocks and writes the image into the context.
QxResult GrmCtxBuildImage(GrmHandle* const* grammars, uint32_t count, GrmCtxHandle* context);

// Copy mode 1 copies the image verbatim; any other mode converts it to the
// other byte order. Two-call size protocol for the image and the names.
QxResult GrmCtxGetImage(GrmCtxHandle* context, uint32_t copyMode, void* image, char16_t* names,
                        uint32_t* imageSize, uint32_t* namesSize, uint32_t* values, uint32_t* stateCount);
QxResult GrmCtxGetImagePtr(GrmCtxHandle* context, void** image);
QxResult GrmCtxGetSearchSettingA(GrmCtxHandle* context, uint32_t* value);
QxResult GrmCtxGetStateText(GrmCtxHandle* context, uint32_t state, const char16_t** text);
QxResult GrmCtxGetInfo(GrmCtxHandle* context, uint32_t id, uint32_t* value);

}  // extern "C"

namespace grm {

inline constexpr QxResult kCtxNullPointer = qx::result(0x82106006);
inline constexpr QxResult kCtxUnknownInfo = qx::result(0x82106007);
inline constexpr QxResult kCtxNoMemory = qx::result(0x8210600a);
inline constexpr QxResult kCtxNoImage = 0x82106100;
inline constexpr QxResult kCtxCannotMix = 0x82107463;
inline constexpr QxResult kCtxLanguageMismatch = 0x8210745b;
inline constexpr QxResult kCtxOnlySilence = 0x82107468;

// State types of the image: the engine core's entry flags.
inline constexpr uint16_t kCtxStateStart = ::kCtxEntryStart;
inline constexpr uint16_t kCtxStateEnd = ::kCtxEntryEnd;
inline constexpr uint16_t kCtxStateWord = ::kCtxEntryActivatable;

// Header words of the image.
inline constexpr uint32_t kCtxSettingAWordList = 200;
inline constexpr uint32_t kCtxSettingAGeneral = 700;
inline constexpr uint32_t kCtxSettingB = 300;
inline constexpr uint32_t kCtxSettingC = 50;
inline constexpr uint32_t kCtxSettingD = 50;
inline constexpr uint32_t kCtxFlagWordList = 2;
inline constexpr uint32_t kCtxFlagSpelling = 1;

// A sorted successor list longer than this is bisected by the result search.
inline constexpr uint32_t kCtxSortedSuccessorMinimum = 1000;

}  // namespace grm
