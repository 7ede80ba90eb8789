#pragma once
// Decorators of the context objects.
//
// CtxDecorator and CtxErrorDecorator are not engine API objects: they wrap
// only the Ctx interface (10) of an object they use without owning it (no
// outer object, no GetInterface, and their Term leaves the inner object
// alone), and serve as the owned part of the decorators below that share
// their inner object. CtxGrmDecorator passes Ctx (10) and CtxGrm (9) on
// (its Ctx reaches the inner object's Ctx as the inner CtxGrm's GetCtx
// answers it), CtxBufDecorator passes CtxBuf (8) on. The error decorators
// check the calls first: CtxErrorDecorator counts the blobs it handed out
// and refuses deletion while one is outstanding; CtxGrmErrorDecorator and
// CtxBufErrorDecorator check their own interface's calls and answer Ctx
// through an owned CtxErrorDecorator, and cannot be deleted while it holds
// blobs. A refused call answers its word and reaches nothing.
#include <cstdint>

#include "recognizer/api/context/ctx_buf_iface.h"
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/framework/api_object.h"

extern "C" {

typedef struct CtxDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  CtxIface ctx;
} CtxDecoratorClass;

typedef struct CtxDecorator {
  HeapObject heapObject;
  const CtxIface* ctxIface;
  void* innerCtx;  // the inner object's Ctx interface
} CtxDecorator;

typedef struct CtxErrorDecorator {
  CtxDecorator base;
  uint32_t blobs;    // handed out by GetBlob, not yet given back
  uint32_t blobsEx;  // the same for GetBlobEx
} CtxErrorDecorator;

typedef struct CtxGrmDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  CtxIface ctx;
  CtxGrmIface ctxGrm;
} CtxGrmDecoratorClass;

typedef struct CtxGrmDecorator {
  Decorator decorator;
  const CtxIface* ctxIface;
  const CtxGrmIface* ctxGrmIface;
  void* innerCtx;
  void* innerCtxGrm;
} CtxGrmDecorator;

typedef struct CtxGrmErrorDecorator {
  CtxGrmDecorator base;
  CtxErrorDecorator* owned;
  void* ownedCtx;  // its Ctx interface
} CtxGrmErrorDecorator;

typedef struct CtxBufDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  CtxBufIface ctxBuf;
} CtxBufDecoratorClass;

typedef struct CtxBufDecorator {
  Decorator decorator;
  const CtxBufIface* ctxBufIface;
  void* innerCtxBuf;
} CtxBufDecorator;

typedef struct CtxBufErrorDecoratorClass {
  CtxBufDecoratorClass base;
  CtxIface ctx;
} CtxBufErrorDecoratorClass;

typedef struct CtxBufErrorDecorator {
  CtxBufDecorator base;
  const CtxIface* ctxIface;
  CtxErrorDecorator* owned;
  void* ownedCtx;
} CtxBufErrorDecorator;

extern const CtxDecoratorClass CtxDecorator_Class;
extern const CtxDecoratorClass CtxErrorDecorator_Class;
extern const CtxGrmDecoratorClass CtxGrmDecorator_Class;
extern const CtxGrmDecoratorClass CtxGrmErrorDecorator_Class;
extern const CtxBufDecoratorClass CtxBufDecorator_Class;
extern const CtxBufErrorDecoratorClass CtxBufErrorDecorator_Class;

// The inner object is used (CtxDecorator, CtxErrorDecorator) or owned
// from then on (the others). Making an owned sub-decorator out of memory
// 0x8000200A.
QxResult CtxDecorator_Con(void* object, void* inner);
QxResult CtxErrorDecorator_Con(void* object, void* inner);
QxResult CtxGrmDecorator_Con(void* object, void* inner);
QxResult CtxGrmErrorDecorator_Con(void* object, void* inner);
QxResult CtxBufDecorator_Con(void* object, void* inner);
QxResult CtxBufErrorDecorator_Con(void* object, void* inner);

// 0x80002112 while blobs are outstanding.
QxResult CtxErrorDecorator_Term(void* object);
QxResult CtxGrmErrorDecorator_Term(void* object);
QxResult CtxBufErrorDecorator_Term(void* object);

// The address of CtxDecorator's own Ctx interface word.
const void* CtxDecorator_GetCtx(void* object);
void* CtxGrmDecorator_GetInterface(void* object, uint32_t id);
void* CtxBufDecorator_GetInterface(void* object, uint32_t id);
void* CtxBufErrorDecorator_GetInterface(void* object, uint32_t id);

const ClassDescriptor* CtxDecorator_GetClass(void);
const ClassDescriptor* CtxErrorDecorator_GetClass(void);
const ClassDescriptor* CtxGrmDecorator_GetClass(void);
const ClassDescriptor* CtxGrmErrorDecorator_GetClass(void);
const ClassDescriptor* CtxBufDecorator_GetClass(void);
const ClassDescriptor* CtxBufErrorDecorator_GetClass(void);

}  // extern "C"
