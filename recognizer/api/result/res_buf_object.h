#pragma once
// ResBufObject: the result class of the buffer context. It reads the
// engine's result record directly and names the recognised states through
// the buffer context's tables: each word of a hypothesis (the items
// between its two boundary items) carries, per alternative, the value and
// text of the state it names. It answers Result (interface 30) and ResBuf
// (interface 27). No factory makes it: a caller constructs it over a
// recognizer with a result pending and the buffer context the recognizer
// listened to (through a result factory of its own, or directly).
//
// Like every result it must be deleted before its recognizer, and the
// buffer context must outlive it.
#include <cstdint>

#include "recognizer/api/result/result_object.h"
#include "runtime/qx_edition.h"

namespace resbuf {

inline constexpr QxResult kBadIndex = qx::result(0x8000200F);
inline constexpr QxResult kNoMemory = qx::result(0x8000200A);
inline constexpr QxResult kNullPointer = qx::result(0x80002006);
inline constexpr QxResult kNoTexts = 0x80003571;

}  // namespace resbuf

extern "C" {

// ResBuf (interface 27).
typedef struct ResBufIface {
#if QX_EDITION_CE5
  uintptr_t offset;  // the CE 5 tables hold it first
#endif
  // The hypothesis's score and, per word, the state index of its first
  // alternative (u32 each); a null buffer or a size of 0 asks for the size,
  // a buffer that cannot take every value gets only the size.
  QxResult (*GetWordValues)(void* result, uint32_t utterance, uint32_t* score, uint32_t* values, uint32_t* size);
#if !QX_EDITION_CE5
  uintptr_t offset;
#endif
} ResBufIface;

#if QX_EDITION_CE5
// ResBuf at getter position 10, the free position between Result (9) and
// ResGrm (11), as the buffer result's kind code lies between theirs.
typedef struct ResBufObjectClass {
  ResultObjectClass result;
  struct {
    uintptr_t reserved[kOocReservedWords];
    ResBufIface resBuf;
  } own;
} ResBufObjectClass;

extern ResBufObjectClass ResBufObject_Class;
#else
typedef struct ResBufObjectClass {
  ResultObjectClass result;
  ResBufIface resBuf;
} ResBufObjectClass;

extern const ResBufObjectClass ResBufObject_Class;
#endif

typedef struct ResBufObject {
  ResultObject result;
  const ResBufIface* resBufIface;
  void* context;          // the buffer context, undecorated; not owned
  ResultInfo** records;   // one per hypothesis, built on demand; owned
  uint32_t recordCount;
  uint32_t maxNBest;
  uint32_t timeOffset;    // added to every frame position but 0xFFFFFFFF
} ResBufObject;

// The engine result of the recognizer (its Rec interface) over the buffer
// context object, at most `maxNBest` utterances, positions offset by
// `timeOffset`. The recognizer's failure to hand the result over is
// returned; a context that is not a buffer context 0x80002007.
QxResult ResBufObject_Con(void* object, void* owner, ResourceHandle resource, const void* recognizer, void* context,
                          uint32_t maxNBest, uint32_t timeOffset);
QxResult ResBufObject_Term(void* object);
void* ResBufObject_GetInterface(void* object, uint32_t id);
int ResBufObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* ResBufObject_GetClass(void);

QxResult ResBufObject_GetNbrOfUtterances(void* object, uint32_t* count);
// Engine result kinds 0 to 2 type 0, kind 3 type 1; a larger kind leaves
// the type as it was. Always 0.
QxResult ResBufObject_GetType(void* object, uint32_t* type);
QxResult ResBufObject_GetInfo(void* object, uint32_t utterance, ResultInfo* info);
// The words' texts joined by one space; a hypothesis without words has the
// empty string of size 0, and nothing is written. A buffer too small for
// the words gets none of them and the size, with result 0.
QxResult ResBufObject_GetWords(void* object, uint32_t utterance, uint32_t* score, char16_t* words, uint32_t* size);
QxResult ResBufObject_GetWordValues(void* object, uint32_t utterance, uint32_t* score, uint32_t* values,
                                    uint32_t* size);

}  // extern "C"

namespace resbuf {

// Makes a constructed object a ResBufObject: the class and the interface fields.
void installResBufClass(ResBufObject* s);

}  // namespace resbuf
