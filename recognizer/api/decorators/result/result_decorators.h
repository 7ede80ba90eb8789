#pragma once
// Decorators of the result objects.
//
// ResultDecorator, ResultErrorDecorator and ResultLogDecorator are not
// engine API objects: they wrap only the Result interface (30) of a result
// object they use without owning it, and serve as the owned part of the
// decorators below, which share their inner object. ResGrmDecorator passes
// ResGrm (29) on, ResBufDecorator ResBuf (27). The error decorators check
// utterance numbers against the result's number of utterances (read once,
// when the decorator is made) and the caller's pointers; the grammar-result
// and buffer-result ones answer Result through an owned
// ResultErrorDecorator, and AMResultErrorDecorator adds the AMResult
// interface (5). The log decorators write call-trace records of the Result
// calls (and ResGrm's GetString) while logging is on (LogControl, 23),
// through an owned ResultLogDecorator, which dumps the whole result when
// logging starts.
#include <cstdint>

#include "recognizer/api/decorators/decorator_only_ifaces.h"
#include "recognizer/api/decorators/log/log_call.h"
#include "recognizer/api/result/res_buf_object.h"
#include "recognizer/api/result/result_iface.h"
#include "recognizer/framework/api_object.h"

extern "C" {

typedef struct ResultDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ResultIface result;
} ResultDecoratorClass;

typedef struct ResultDecorator {
  HeapObject heapObject;
  const ResultIface* resultIface;
  void* innerResult;
} ResultDecorator;

typedef struct ResultErrorDecorator {
  ResultDecorator base;
  uint32_t utterances;
} ResultErrorDecorator;

typedef struct ResultLogDecoratorClass {
  ResultDecoratorClass base;
  LogControlIface log;
} ResultLogDecoratorClass;

typedef struct ResultLogDecorator {
  ResultDecorator base;
  const LogControlIface* logIface;
  void* inner;  // the result object, whose outer object names the calls
  LogState log;
} ResultLogDecorator;

typedef struct ResGrmDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  ResGrmIface resGrm;
} ResGrmDecoratorClass;

typedef struct ResGrmDecorator {
  Decorator decorator;
  const ResGrmIface* resGrmIface;
  void* innerResGrm;
} ResGrmDecorator;

typedef struct ResGrmErrorDecoratorClass {
  ResGrmDecoratorClass base;
  ResultIface result;
} ResGrmErrorDecoratorClass;

typedef struct ResGrmErrorDecorator {
  ResGrmDecorator base;
  const ResultIface* resultIface;
  ResultErrorDecorator* owned;
  void* ownedResult;
} ResGrmErrorDecorator;

typedef struct AMResultErrorDecoratorClass {
  ResGrmErrorDecoratorClass base;
  AMResultIface amResult;
} AMResultErrorDecoratorClass;

typedef struct AMResultErrorDecorator {
  ResGrmErrorDecorator base;
  const AMResultIface* amResultIface;
  void* innerAMResult;
} AMResultErrorDecorator;

typedef struct ResGrmLogDecoratorClass {
  ResGrmDecoratorClass base;
  LogControlIface log;
  ResultIface result;
} ResGrmLogDecoratorClass;

typedef struct ResGrmLogDecorator {
  ResGrmDecorator base;
  const LogControlIface* logIface;
  const ResultIface* resultIface;
  ResultLogDecorator* owned;
  LogState log;
  void* ownedResult;
} ResGrmLogDecorator;

typedef struct ResBufDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  ResBufIface resBuf;
} ResBufDecoratorClass;

typedef struct ResBufDecorator {
  Decorator decorator;
  const ResBufIface* resBufIface;
  void* innerResBuf;
} ResBufDecorator;

typedef struct ResBufErrorDecoratorClass {
  ResBufDecoratorClass base;
  ResultIface result;
} ResBufErrorDecoratorClass;

typedef struct ResBufErrorDecorator {
  ResBufDecorator base;
  const ResultIface* resultIface;
  ResultErrorDecorator* owned;
  void* ownedResult;
} ResBufErrorDecorator;

typedef struct ResBufLogDecoratorClass {
  ResBufDecoratorClass base;
  LogControlIface log;
  ResultIface result;
} ResBufLogDecoratorClass;

typedef struct ResBufLogDecorator {
  ResBufDecorator base;
  const LogControlIface* logIface;
  const ResultIface* resultIface;
  ResultLogDecorator* owned;
  void* ownedResult;
  void* ownedLog;  // the owned decorator's LogControl interface
} ResBufLogDecorator;

extern const ResultDecoratorClass ResultDecorator_Class;
extern const ResultDecoratorClass ResultErrorDecorator_Class;
extern const ResultLogDecoratorClass ResultLogDecorator_Class;
extern const ResGrmDecoratorClass ResGrmDecorator_Class;
extern const ResGrmErrorDecoratorClass ResGrmErrorDecorator_Class;
extern const AMResultErrorDecoratorClass AMResultErrorDecorator_Class;
extern const ResGrmLogDecoratorClass ResGrmLogDecorator_Class;
extern const ResBufDecoratorClass ResBufDecorator_Class;
extern const ResBufErrorDecoratorClass ResBufErrorDecorator_Class;
extern const ResBufLogDecoratorClass ResBufLogDecorator_Class;

// The inner object is used (the first three) or owned from then on (the
// others). Making an owned sub-decorator out of memory 0x8000200A.
QxResult ResultDecorator_Con(void* object, void* inner);
QxResult ResultErrorDecorator_Con(void* object, void* inner);
QxResult ResultLogDecorator_Con(void* object, void* inner);
QxResult ResGrmDecorator_Con(void* object, void* inner);
QxResult ResGrmErrorDecorator_Con(void* object, void* inner);
QxResult AMResultErrorDecorator_Con(void* object, void* inner);
QxResult ResGrmLogDecorator_Con(void* object, void* inner);
QxResult ResBufDecorator_Con(void* object, void* inner);
QxResult ResBufErrorDecorator_Con(void* object, void* inner);
QxResult ResBufLogDecorator_Con(void* object, void* inner);

QxResult ResGrmErrorDecorator_Term(void* object);
QxResult ResGrmLogDecorator_Term(void* object);
QxResult ResBufErrorDecorator_Term(void* object);
QxResult ResBufLogDecorator_Term(void* object);

void* ResGrmDecorator_GetInterface(void* object, uint32_t id);
void* ResGrmErrorDecorator_GetInterface(void* object, uint32_t id);
void* AMResultErrorDecorator_GetInterface(void* object, uint32_t id);
void* ResGrmLogDecorator_GetInterface(void* object, uint32_t id);
void* ResBufDecorator_GetInterface(void* object, uint32_t id);
void* ResBufErrorDecorator_GetInterface(void* object, uint32_t id);
void* ResBufLogDecorator_GetInterface(void* object, uint32_t id);

const ClassDescriptor* ResultDecorator_GetClass(void);
const ClassDescriptor* ResultErrorDecorator_GetClass(void);
const ClassDescriptor* ResultLogDecorator_GetClass(void);
const ClassDescriptor* ResGrmDecorator_GetClass(void);
const ClassDescriptor* ResGrmErrorDecorator_GetClass(void);
const ClassDescriptor* AMResultErrorDecorator_GetClass(void);
const ClassDescriptor* ResGrmLogDecorator_GetClass(void);
const ClassDescriptor* ResBufDecorator_GetClass(void);
const ClassDescriptor* ResBufErrorDecorator_GetClass(void);
const ClassDescriptor* ResBufLogDecorator_GetClass(void);

}  // extern "C"
