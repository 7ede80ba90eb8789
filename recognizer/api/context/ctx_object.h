#pragma once
// The context objects: what a recognizer listens to. CtxObject is the base
// of every context class: it keeps the result factory through which the
// context's results are made, the language object and a copy of the engine
// data version, answers Ctx (interface 10) and writes the context blob, a
// binary block of type 32 with the language name (chunk 0xDDDD), the
// compiled context image (chunk 0), the states' values (2) and names (1)
// when asked for, and the data version (50) when the context carries it.
// CtxGrmObject, the class the engine factory creates, compiles its grammar
// objects' grammars into a grammar context at construction, keeps the
// engine's context data over the compiled image, answers CtxGrm
// (interface 9) and switches rules, telling the recognizer through its
// RecNotify interface.
//
// Every context class carries eight class operations after its interface
// tables (CtxClassSlots), through which the recognizer and the context's
// own methods reach what differs between them.
//
// A context must be released by every recognizer that attached it before
// it is deleted, and deleted before its grammars and before the factory
// whose result factory it uses. A constructor that fails undoes what it
// did: the creator frees the storage and nothing else.
#include <cstdint>

#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/grammar/context/grm_context.h"
#include "runtime/qx_edition.h"

namespace ctxobject {

inline constexpr QxResult kNoMemory = qx::result(0x85F0200A);
inline constexpr QxResult kSameGrammarNames = 0x85F0341D;
inline constexpr QxResult kDataVersionMismatch = 0x85F02280;

}  // namespace ctxobject

extern "C" {

enum : uint32_t {
  kCtxBlobType = 32,
  kCtxBlobVersion = 0x10000,
  kCtxBlobAlignment = 4,
  kCtxBlobChunkImage = 0,
  kCtxBlobChunkNames = 1,
  kCtxBlobChunkValues = 2,
  kCtxBlobChunkDataVersion = 50,
  kCtxBlobChunkNetwork = 0x200,  // the recognizer's copy: the engine network
};

// The byte sizes of the image, the names and the values of a blob being written.
typedef struct CtxImageSizes {
  uint32_t image;
  uint32_t names;
  uint32_t values;
} CtxImageSizes;

#if !QX_EDITION_CE5
// The context class operations, after the interface tables.
typedef struct CtxClassSlots {
  // A result object through the context's result factory.
  QxResult (*CreateResult)(void* context, const void* recognizer, uint32_t maxNBest, uint32_t time, void** result);
  CtxContextHandle* (*GetEngineContext)(void* context);
  void* (*GetContextObject)(void* context);
  uint32_t (*HasDataVersion)(void* context);
  QxResult (*GetImageSizes)(void* context, void* calculator, uint32_t includeNames, uint32_t includeValues,
                            CtxImageSizes* sizes);
  QxResult (*WriteImage)(void* context, void* editor, const CtxImageSizes* sizes);
  QxResult (*GetImageSizesEx)(void* context, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                              void* calculator, uint32_t includeNames, uint32_t includeValues, CtxImageSizes* sizes);
  QxResult (*WriteImageEx)(void* context, uint32_t byteOrder, uint32_t charWidth, uint32_t platform, void* editor,
                           const CtxImageSizes* sizes);
} CtxClassSlots;

typedef struct CtxObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  CtxIface ctx;
  CtxClassSlots context;
} CtxObjectClass;

typedef struct CtxGrmObjectClass {
  CtxObjectClass ctx;
  CtxGrmIface ctxGrm;
} CtxGrmObjectClass;

extern const CtxObjectClass CtxObject_Class;
extern const CtxGrmObjectClass CtxGrmObject_Class;
#endif

typedef struct CtxObject {
  AsrObject asr;
  const CtxIface* ctxIface;
  const void* resultFactory;  // a ResultFactory interface, not owned
  LngObject* language;        // not owned; may be null
  char* dataVersion;          // own copy on the shared heap
  uint32_t dataVersionMatch;
  const void* ownNetwork;     // a loaded context's engine network; null here
} CtxObject;

typedef struct CtxGrmObject {
  CtxObject ctx;
  const CtxGrmIface* ctxGrmIface;
  GrmCtxHandle* grammarContext;     // owned
  CtxContextHandle* engineContext;  // owned; null when compiled without an image
  uint32_t convertedNamesSize;      // the explicit-format writer's names size
  uint32_t firstGrammarKind;
  const void** grammars;            // owned array of Grm interfaces (the grammars are not owned)
  uint32_t grammarCount;
  uint32_t grammarDataVersionMatch;
} CtxGrmObject;

// AsrObject construction and a copy of the data version (null: empty);
// 0x85F0200A when it cannot be copied.
QxResult CtxObject_Init(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                        LngObject* language, const char* dataVersion);
QxResult CtxObject_Term(void* object);
void* CtxObject_GetInterface(void* object, uint32_t id);
int CtxObject_IsKindOf(void* object, uint32_t code);
const char* CtxObject_GetLanguageName(void* object);
const ClassDescriptor* CtxObject_GetClass(void);

// The Ctx methods every context class shares.
void* CtxObject_Acquire(void* object);
QxResult CtxObject_Release(void* object);
// The blob in this machine's format, or in the given one (byte order 0
// this machine's, else the other; character width 2 or 4 with platform
// code 1, any other platform code UTF-8 names); a heap block given back
// with FreeBlob.
QxResult CtxObject_GetBlob(void* object, uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);
QxResult CtxObject_GetBlobEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                             uint32_t includeNames, uint32_t includeValues, void** blob, uint32_t* size);
QxResult CtxObject_FreeBlob(void* object, void* blob);
GrmCtxHandle* CtxObject_GetGrammarContext(void* object);
QxResult CtxObject_ReleaseGrammarContext(void* object, GrmCtxHandle* grammarContext);
uint32_t CtxObject_GetGrammarKindFlag(void* object);

// The class operations of CtxObject.
QxResult CtxObject_CreateResult(void* object, const void* recognizer, uint32_t maxNBest, uint32_t time,
                                void** result);
void* CtxObject_GetContextObject(void* object);
uint32_t CtxObject_HasDataVersion(void* object);

// Compiles the `count` grammars (Grm interfaces) into a grammar context with
// the options, the message callback and its context, and creates the
// engine's context data over the compiled image. Two grammars of one name
// 0x85F0341D (not in the CE 5 edition, which lets them share); a grammar
// built for another data version 0x85F02280; no image without option 4
// 0x85F0200A; a grammar context's failure as it is; the engine's context
// data's failure number or-ed into 0x80002000.
QxResult CtxGrmObject_Con(void* object, void* owner, ResourceHandle resource, const void* resultFactory,
                          LngObject* language, const void* const* grammars, uint32_t count, uint32_t options,
                          GrmMessageCallback callback, void* callbackContext, const char* dataVersion);
QxResult CtxGrmObject_Term(void* object);
void* CtxGrmObject_GetInterface(void* object, uint32_t id);
int CtxGrmObject_IsKindOf(void* object, uint32_t code);
const ClassDescriptor* CtxGrmObject_GetClass(void);

QxResult CtxGrmObject_GetActiveRules(void* object, uint32_t** indices, uint32_t* count);
QxResult CtxGrmObject_FreeActiveRules(void* object, uint32_t* indices);
GrmCtxHandle* CtxGrmObject_GetGrammarContext(void* object);
uint32_t CtxGrmObject_GetGrammarKindFlag(void* object);
QxResult CtxGrmObject_ActivateAllRules(void* object, const void* recNotify);
QxResult CtxGrmObject_DeactivateAllRules(void* object, const void* recNotify);

const void* CtxGrmObject_GetCtx(void* object);
QxResult CtxGrmObject_GetRuleIds(void* object, const char16_t*** ids, uint32_t* count);
QxResult CtxGrmObject_FreeRuleIds(void* object, const char16_t** ids);
QxResult CtxGrmObject_SetRuleStates(void* object, const GrmRuleStatePair* pairs, uint32_t count,
                                    const void* recNotify);

CtxContextHandle* CtxGrmObject_GetEngineContext(void* object);
// The compiled image's search setting A (200 for a word list, else 700); 0.
QxResult CtxGrmObject_GetSearchSettingA(void* object, uint32_t* value);
uint32_t CtxGrmObject_HasDataVersion(void* object);
QxResult CtxGrmObject_GetImageSizes(void* object, void* calculator, uint32_t includeNames, uint32_t includeValues,
                                    CtxImageSizes* sizes);
QxResult CtxGrmObject_WriteImage(void* object, void* editor, const CtxImageSizes* sizes);
QxResult CtxGrmObject_GetImageSizesEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                      void* calculator, uint32_t includeNames, uint32_t includeValues,
                                      CtxImageSizes* sizes);
QxResult CtxGrmObject_WriteImageEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                   void* editor, const CtxImageSizes* sizes);

}  // extern "C"

#if QX_EDITION_CE5
#include "recognizer/ce5/api/ctx_classes.h"
#endif

namespace ctxobject {

inline CtxObject* self(void* object) { return static_cast<CtxObject*>(object); }
#if QX_EDITION_CE5
// What the CE 6 edition keeps as class operations is in the Ctx table.
inline const CtxIface& contextSlots(const void* object) { return ooc::classAs<CtxObjectClass>(object)->own.ctx; }
#else
inline const CtxClassSlots& contextSlots(const void* object) {
  return ooc::classAs<CtxObjectClass>(object)->context;
}
#endif

// Make a constructed object a CtxObject or a CtxGrmObject: the class and
// the interface fields.
void installCtxClass(CtxObject* s);
void installCtxGrmClass(CtxGrmObject* s);
// The Ctx table and the context object behind a Ctx interface pointer.
inline const CtxIface& ctx(const void* iface) { return *ooc::interfaceTable<CtxIface>(iface); }
inline void* ctxObject(const void* iface) { return ooc::interfaceObject<CtxIface>(iface); }

}  // namespace ctxobject
