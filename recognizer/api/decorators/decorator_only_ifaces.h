#pragma once
// The interfaces that only the decorators know: no object of the library
// implements them, and what an implementing object computes is its own.
// They fix what the decorators rely on: the id, the methods in order with
// their arguments, and (in the checking decorators) the calling protocol.
// Every method takes the object first and answers a result word, except
// where a reference is named.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

enum DecoratorOnlyInterfaceId : uint32_t {
  kAMResultInterfaceId = 5,
  kResEditorInterfaceId = 28,
  kSemResInterfaceId = 32,
  kSpaInterfaceId = 33,
  kSpellEngInterfaceId = 34,
  kSpellTreeInterfaceId = 35,
  kSplitterInterfaceId = 36,
  kUswInterfaceId = 37,
  kItnInterfaceId = 38,
  kItnCmpInterfaceId = 39,
};

// {id, value} pairs of the parameter methods.
typedef struct DecoPair {
  uint32_t id;
  uint32_t value;
} DecoPair;

// AMResult (5), beside Result on a result object: for an utterance, with a
// second argument that must be null, a 32-bit value into *out.
typedef struct AMResultIface {
  QxResult (*Method1)(void* object, uint32_t utterance, const void* second, uintptr_t third, uintptr_t fourth,
                      uint32_t* out);
  uintptr_t offset;
} AMResultIface;

// A method of up to three arguments, of which nothing more is known.
typedef QxResult (*DecoAnyMethod)(void* object, uintptr_t a, uintptr_t b, uintptr_t c);

// ResEditor (28): four such methods.
typedef struct ResEditorIface {
  DecoAnyMethod Method1, Method2, Method3, Method4;
  uintptr_t offset;
} ResEditorIface;

// SemRes (32): a two-level list of items and sub-items.
typedef struct SemResIface {
  QxResult (*GetCount)(void* object, uint32_t* count);
  QxResult (*GetSubCount)(void* object, uint32_t item, uint32_t* count);
  QxResult (*GetValues)(void* object, uint32_t item, uint32_t subItem, uint32_t* first, uint32_t* second);
  QxResult (*GetTextValue)(void* object, uint32_t item, const char16_t* text, uint32_t* out);
  uintptr_t offset;
} SemResIface;

// Spa (33), with DataSink (7) on the same object.
typedef struct SpaIface {
  QxResult (*SetUp)(void* object, const uint32_t* value);         // 1
  QxResult (*TearDown)(void* object);                             // 2
  QxResult (*SetStateBlock)(void* object, const void* data, uint32_t size);  // 3
  QxResult (*GetStateBlock)(void* object, void* buffer, uint32_t* size);     // 4
  QxResult (*TakeResult)(void* object, uint32_t* out);            // 5
  QxResult (*DiscardResult)(void* object);                        // 6
  QxResult (*GetItem)(void* object, uint32_t* first, uint32_t* second);  // 7
  QxResult (*ReleaseItem)(void* object, const void* item);        // 8
  QxResult (*Query)(void* object, uint32_t* out);                 // 9
  const char* (*GetLanguageName)(void* object, uintptr_t argument);  // 10, a reference
  uintptr_t offset;
} SpaIface;

// SpellEng (34): letter input {count, groups}, group {count, letters},
// letter {value (not negative), one 16-bit character}.
typedef struct SpellLetter {
  int32_t value;
  const char16_t* character;
} SpellLetter;
typedef struct SpellLetterGroup {
  uint32_t count;
  const SpellLetter* letters;
} SpellLetterGroup;
typedef struct SpellLetterInput {
  uint32_t count;
  const SpellLetterGroup* groups;
} SpellLetterInput;

// One spelling result.
typedef struct SpellResult {
  const char16_t* text;
  uint32_t first, second, third;
  uint16_t fourth;
  uint32_t fifth;
  uint16_t sixth;
} SpellResult;

typedef struct SpellEngIface {
  QxResult (*Begin)(void* object, const void* record);    // 1: a 12-byte record
  QxResult (*End)(void* object);                          // 2
  QxResult (*Query)(void* object, uint32_t* out);         // 3
  QxResult (*AddRecogResult)(void* object, void* result);  // 4: a result object
  QxResult (*AddLetters)(void* object, const SpellLetterInput* input);
  QxResult (*GetResult)(void* object, uint32_t partial, uint32_t returnStrings, SpellResult** results,
                        uint32_t* count);
  QxResult (*FreeResult)(void* object, SpellResult* results, uint32_t count);
  QxResult (*Reset)(void* object);
  QxResult (*SetInitialLetterSeq)(void* object, const char16_t* letters);
  QxResult (*GetParams)(void* object, DecoPair* pairs, uint32_t count);        // 10
  QxResult (*SetParams)(void* object, const DecoPair* pairs, uint32_t count);  // 11
  QxResult (*SetLetterValues)(void* object, const char16_t* text, const uint32_t* values, uint32_t count);  // 12
  QxResult (*SetLetterValues2)(void* object, const char16_t* text, const uint32_t* values, uint32_t count);  // 13
  uintptr_t offset;
} SpellEngIface;

// SpellTree (35).
typedef struct SpellTreeIface {
  QxResult (*GetItem)(void* object, uint32_t* first, uint32_t* second);  // 1
  QxResult (*GetItemEx)(void* object, uint32_t flag, uintptr_t second, uint32_t flag2, uint32_t* first,
                        uint32_t* secondOut);                            // 2
  QxResult (*ReleaseItem)(void* object, const void* item);               // 3
  QxResult (*SetArrays)(void* object, const uint32_t* first, const uint32_t* second, uint32_t count);  // 4
  QxResult (*SetRecord)(void* object, const void* record);               // 5: 12 bytes
  QxResult (*GetOtherItem)(void* object, uint32_t* first, uint32_t* second);  // 6
  QxResult (*ReleaseOtherItem)(void* object, const void* item);          // 7
  QxResult (*QueryItem)(void* object, const void* item, uintptr_t second, uintptr_t third, uint32_t* first,
                        uint32_t* secondOut);                            // 8
  QxResult (*SetElements)(void* object, const void* array, uint32_t count);  // 9: 16-byte elements
  QxResult (*QueryValue)(void* object, const void* item, uint32_t* out);     // 10
  QxResult (*Open)(void* object, const void* item);                      // 11
  QxResult (*Close)(void* object, const void* item);                     // 12
  uintptr_t offset;
} SpellTreeIface;

// Splitter (36), with DataSink (7).
typedef struct SplitterIface {
  QxResult (*SetUp)(void* object, const void* record);     // 1: 12 bytes
  QxResult (*TearDown)(void* object, const void* record);  // 2: 12 bytes
  QxResult (*GetCountA)(void* object, uint16_t* value);    // 3
  QxResult (*GetCountB)(void* object, uint16_t* value);    // 4
  uintptr_t offset;
} SplitterIface;

// Usw (37), with DataSink (7).
typedef struct UswIface {
  QxResult (*GetParams)(void* object, DecoPair* pairs, uint32_t count);        // 1
  QxResult (*SetParams)(void* object, const DecoPair* pairs, uint32_t count);  // 2
  QxResult (*SetStateBlock)(void* object, const void* data, uint32_t size);    // 3
  QxResult (*GetStateBlock)(void* object, void* buffer, uint32_t* size);       // 4
  QxResult (*TakeResult)(void* object, uint32_t* out);                         // 5
  QxResult (*DiscardResult)(void* object);                                     // 6
  QxResult (*QueryResult)(void* object, const void* item);                     // 7
  QxResult (*SetRecord)(void* object, const void* record);                     // 8: 32 bytes
  QxResult (*ResultElements)(void* object, uintptr_t first, const void* array, uint32_t count, uint32_t* out);  // 9
  const char* (*GetLanguageName)(void* object, uintptr_t argument);            // 10, a reference
  QxResult (*ResultElementsEx)(void* object, uintptr_t first, const void* array, uint32_t count, uint32_t* out);  // 11
  uintptr_t offset;
} UswIface;

// ITN (38) and ITNCmp (39): parameter methods and methods of up to three arguments.
typedef struct ItnIface {
  DecoAnyMethod Method1, Method2, Method3, Method4;
  QxResult (*SetParams)(void* object, const DecoPair* pairs, uint32_t count);  // 5
  QxResult (*GetParams)(void* object, DecoPair* pairs, uint32_t count);        // 6
  DecoAnyMethod Method7;
  uintptr_t offset;
} ItnIface;

typedef struct ItnCmpIface {
  QxResult (*SetParams)(void* object, const DecoPair* pairs, uint32_t count);   // 1
  DecoAnyMethod Method2, Method3;
  QxResult (*SetParams2)(void* object, const DecoPair* pairs, uint32_t count);  // 4
  QxResult (*GetParams)(void* object, DecoPair* pairs, uint32_t count);         // 5
  DecoAnyMethod Method6;
  uintptr_t offset;
} ItnCmpIface;

}  // extern "C"
