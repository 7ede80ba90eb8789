/*
 * Lays out the function table through which a grammar object is edited, queried, saved and
 * switched on or off for a context. Callers reach a method by its place in the table, so the order
 * of the members is part of the contract. Queries that hand out memory do so through an out
 * parameter, and the block goes back through the matching Free method of the same object. Results
 * are reported as a QxResult, except by a few getters that return their value directly. The class
 * operations sit at the end so that a derived grammar can replace them without touching the rest.
 */
#pragma once
// The Grm interface of the CE 5 edition (getter position 23): the thirty
// methods of the CE 6 edition in this edition's order, then the three
// grammar class operations, abstract in GrmObject. The table starts with
// its offset word; every method takes the grammar object first.
#include <cstdint>

#include "recognizer/grammar/model/grm_model.h"
#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_types.h"

extern "C" {

// A second name for the same type, so a word entry can be passed by value as a key without
// conversion.
typedef GrmWordEntry GrmWordKey;

// The grammar class operations.
typedef struct GrmObjectSlots {
  // Both parser getters return the parser through the out parameter and keep the return value for
  // the result code.
  QxResult (*GetDefinitionParser)(void* object, void** parser);
  QxResult (*GetArchiveParser)(void* object, void** parser);
  uint32_t (*GetKind)(void* object);
} GrmObjectSlots;

// Set-up code assigns these members by name, so swapping two with the same signature still
// compiles but moves them for every caller that relies on the position.
typedef struct GrmIface {
  uintptr_t offset;
  QxResult (*ActivateAllRules)(void* object, const void* ctxGrm, const void* recNotify);
  // The names are an array of count string pointers, neither the pointers nor the strings being
  // writable through it.
  QxResult (*ActivateRules)(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                            const void* recNotify);
  QxResult (*AddToRule)(void* object, const void* lexicon, const char16_t* rule, const char16_t* text);
  QxResult (*DefineRule)(void* object, const void* lexicon, const char16_t* rule, const void* description,
                         uint32_t ruleFlags);
  QxResult (*GetName)(void* object, const char16_t** name);
  QxResult (*DeactivateAllRules)(void* object, const void* ctxGrm, const void* recNotify);
  QxResult (*DeactivateRules)(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t count,
                              const void* recNotify);
  QxResult (*FreeRuleIds)(void* object, const char16_t** ids);
  QxResult (*FreeRuleContent)(void* object, void* buffer);
  QxResult (*FreeRuleNames)(void* object, void* buffer);
  QxResult (*FreeWords)(void* object, void* buffer);
  QxResult (*FreeBinary)(void* object, void* block);
  QxResult (*FreeBinaryEx)(void* object, void* block);
  QxResult (*FreeWordTranscriptions)(void* object, PublicTranscription* array);
  QxResult (*GetRuleIds)(void* object, const void* ctxGrm, uint32_t stateMask, const char16_t*** ids,
                         uint32_t* count);
  QxResult (*GetRuleContent)(void* object, const char16_t* rule, void** buffer, uintptr_t word);
  QxResult (*SaveBinary)(void* object, void** block, uint32_t* size);
  // Compared with SaveBinary this adds byte order, character width and platform as arguments; its
  // block goes back through FreeBinaryEx.
  QxResult (*SaveBinaryEx)(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform, void** block,
                           uint32_t* size);
  GrmHandle* (*GetHandle)(void* object);
  const char* (*GetLanguageName)(void* object);
  QxResult (*GetRuleNames)(void* object, uint32_t flagMask, void** buffer, uint32_t* count);
  // Separate from the GetKind in the class operations below: the two entries are filled
  // independently.
  uint32_t (*GetKind)(void* object);
  const char* (*GetDataVersion)(void* object);
  QxResult (*GetWords)(void* object, void** buffer, uint32_t* count);
  QxResult (*GetWordTranscriptions)(void* object, GrmWordKey word, uint32_t typeMask, PublicTranscription** array,
                                    uint32_t* count);
  QxResult (*IsSpelling)(void* object, uint32_t* flag);
  QxResult (*RemoveFromRule)(void* object, const char16_t* rule, const char16_t* text);
  QxResult (*ClearRule)(void* object, const char16_t* rule);
  QxResult (*DeleteWord)(void* object, GrmWordKey word);
  QxResult (*SetWordTranscriptions)(void* object, GrmWordKey word, const PublicTranscription* transcriptions,
                                    uint32_t count);
  // Embedded by value, so the three operations follow directly as the last entries instead of
  // behind another pointer.
  GrmObjectSlots grammar;
} GrmIface;

}  // extern "C"
