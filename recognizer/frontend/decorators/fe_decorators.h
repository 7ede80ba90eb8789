#pragma once
// Decorators of the audio path's three objects: a pass-through decorator of
// the audio source, the front end and the jump-back buffer each, an
// error-checking decorator of each that enforces the calling order of the
// object's interfaces with a state word and tests pointer arguments before
// it forwards a call, and a logging decorator of the audio source that
// writes the source's main calls as log records while logging is on.
//
// Constructing a decorator around an object makes it the object's outer
// object; deleting the decorator deletes the object. An error decorator
// refuses to be deleted (0x80002011) until its object is disconnected,
// detached and stopped. A refused call changes nothing and does not reach
// the inner object. Every id a decorator does not answer itself reaches the
// inner object. The constructors refuse an inner object that lacks one of
// the decorated interfaces (0x80002007), leaving it as it was.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/audio/as_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "recognizer/frontend/jumpback/jumpback_buf.h"

extern "C" {

enum { kLogControlInterfaceId = 23, kLogControlVersion = 1 };

// Where a log decorator's records go: the two words handed to the log sink.
typedef struct LogDestination {
  uintptr_t writer;
  uintptr_t target;
} LogDestination;

// The caller's logger, of which only the seventh method is used here.
typedef struct LoggerIface {
  uintptr_t (*Reserved[6])(void* object);
  LogDestination (*GetDestination)(void* object);
  uintptr_t offset;
} LoggerIface;

// LogControl (id 23).
typedef struct LogControlIface {
  // Logging on with the logger (an interface pointer); version 1 only.
  QxResult (*StartLogging)(void* object, const void* logger, uint32_t version);
  QxResult (*StopLogging)(void* object);
  uintptr_t offset;
} LogControlIface;

typedef struct AudioSourceDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AudioSourceIface audio;
  FxConnectIface data;  // DataSource (id 25)
} AudioSourceDecoratorClass;

typedef struct AudioSourceLogDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AudioSourceIface audio;
  FxConnectIface data;
  LogControlIface log;
} AudioSourceLogDecoratorClass;

typedef struct AudioSourceDecorator {
  Decorator decorator;
  const AudioSourceIface* audioIface;
  const FxConnectIface* dataIface;
  void* innerAudio;
  void* innerData;
} AudioSourceDecorator;

// States: 0 not connected, 1 connected and stopped, 2 started and waiting
// for data, 3 data supplied.
typedef struct AudioSourceErrorDecorator {
  AudioSourceDecorator base;
  uint32_t state;
} AudioSourceErrorDecorator;

typedef struct AudioSourceLogDecorator {
  AudioSourceDecorator base;
  const LogControlIface* logIface;
  uint32_t logging;
  const void* logger;  // interface pointer, null while logging is off
  LogDestination destination;
} AudioSourceLogDecorator;

typedef struct FxDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  FxIface fx;
  DataSinkIface sink;
  FxConnectIface jumpback;  // FxJumpback (id 19)
  FxConnectIface source;    // DataSource (id 25)
} FxDecoratorClass;

typedef struct FxDecorator {
  Decorator decorator;
  const FxIface* fxIface;
  const DataSinkIface* sinkIface;
  const FxConnectIface* jumpbackIface;
  const FxConnectIface* sourceIface;
  void* innerFx;
  void* innerSink;
  void* innerJumpback;
  void* innerSource;
} FxDecorator;

// States: 0 nothing connected, 1 consumer connected, 2 source attached,
// 3 source and consumer connected (stopped), 4 started.
typedef struct FxErrorDecorator {
  FxDecorator base;
  uint32_t state;
  void* source;
  uint32_t gainControlOn;
  uint32_t levelEventSeen;
  uint32_t signalEventSeen;
  uint32_t consumerIsBuffer;  // connected through FxJumpback, not DataSource
} FxErrorDecorator;

typedef struct JumpbackBufDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  JumpbackBufIface buffer;
  FxConnectIface data;  // DataSource (id 25)
  JbCtlIface ctl;
} JumpbackBufDecoratorClass;

typedef struct JumpbackBufDecorator {
  Decorator decorator;
  const JumpbackBufIface* bufferIface;
  const FxConnectIface* dataIface;
  const JbCtlIface* ctlIface;
  void* innerBuffer;
  void* innerData;
  void* innerCtl;
} JumpbackBufDecorator;

// States: 0 nothing connected, 1 sink connected, 2 source attached, 3 source
// and sink connected (stopped), 4 started.
typedef struct JumpbackBufErrorDecorator {
  JumpbackBufDecorator base;
  uint32_t state;
  void* source;
} JumpbackBufErrorDecorator;

extern const AudioSourceDecoratorClass AudioSourceDecorator_Class;
extern const AudioSourceDecoratorClass AudioSourceErrorDecorator_Class;
extern const AudioSourceLogDecoratorClass AudioSourceLogDecorator_Class;
extern const FxDecoratorClass FxDecorator_Class;
extern const FxDecoratorClass FxErrorDecorator_Class;
extern const JumpbackBufDecoratorClass JumpbackBufDecorator_Class;
extern const JumpbackBufDecoratorClass JumpbackBufErrorDecorator_Class;

// Each constructor takes the decorator's storage and the inner object.
QxResult AudioSourceDecorator_Con(void* object, void* inner);
QxResult AudioSourceErrorDecorator_Con(void* object, void* inner);
QxResult AudioSourceLogDecorator_Con(void* object, void* inner);
QxResult FxDecorator_Con(void* object, void* inner);
QxResult FxErrorDecorator_Con(void* object, void* inner);
QxResult JumpbackBufDecorator_Con(void* object, void* inner);
QxResult JumpbackBufErrorDecorator_Con(void* object, void* inner);

// The error decorators' Term: 0x80002011 unless the state is 0.
QxResult AudioSourceErrorDecorator_Term(void* object);
QxResult FxErrorDecorator_Term(void* object);
QxResult JumpbackBufErrorDecorator_Term(void* object);

void* AudioSourceDecorator_GetInterface(void* object, uint32_t id);
void* AudioSourceLogDecorator_GetInterface(void* object, uint32_t id);
void* FxDecorator_GetInterface(void* object, uint32_t id);
void* JumpbackBufDecorator_GetInterface(void* object, uint32_t id);

const ClassDescriptor* AudioSourceDecorator_GetClass(void);
const ClassDescriptor* AudioSourceErrorDecorator_GetClass(void);
const ClassDescriptor* AudioSourceLogDecorator_GetClass(void);
const ClassDescriptor* FxDecorator_GetClass(void);
const ClassDescriptor* FxErrorDecorator_GetClass(void);
const ClassDescriptor* JumpbackBufDecorator_GetClass(void);
const ClassDescriptor* JumpbackBufErrorDecorator_GetClass(void);

// The log record of an event (type 21): the name, the type, the event's
// flag word and sample position; a null event is written as type 19.
enum { kLogEvent = 21 };
QxResult logrec_WriteEvent(uintptr_t writer, uintptr_t target, const char* name, const FxEvent* event);

}  // extern "C"
