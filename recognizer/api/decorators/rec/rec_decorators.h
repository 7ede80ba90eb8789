#pragma once
// Decorators of the recognizer object: RecDecorator passes every call of
// Rec (interface 26), DataSink (7) and RecNotify (2) on to the inner
// recognizer, except Rec's GetContextBlobV, which answers its first
// argument (the decorator) and reaches nothing. RecErrorDecorator enforces
// the recognizer's calling protocol: a record of state bits (alive, a
// source attached, running, a context attached, rules active, a result
// pending) decides which calls may reach the recognizer; a refused call
// answers its word, reaches nothing and changes nothing. It can be deleted
// only while not running, without a source and without a context.
#include <cstdint>

#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/recognizer/rec_notify_iface.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

extern "C" {

enum RecErrorState : uint32_t {
  kRecStateAlive = 1,
  kRecStateSource = 2,
  kRecStateRunning = 4,
  kRecStateContext = 8,
  kRecStateRules = 16,
  kRecStateResult = 32,
};

typedef struct RecDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  RecIface rec;
  DataSinkIface sink;
  RecNotifyIface notify;
} RecDecoratorClass;

typedef struct RecDecorator {
  Decorator decorator;
  const RecIface* recIface;
  const DataSinkIface* sinkIface;
  const RecNotifyIface* notifyIface;
  void* innerRec;
  void* innerSink;
  void* innerNotify;
} RecDecorator;

typedef struct RecErrorDecorator {
  RecDecorator base;
  uint32_t state;    // RecErrorState bits
  uint32_t started;  // 1 from the first successful Start on
} RecErrorDecorator;

extern const RecDecoratorClass RecDecorator_Class;
extern const RecDecoratorClass RecErrorDecorator_Class;

// Each constructor takes the decorator's storage and the inner object,
// which the decorator owns from then on (deleting the decorator deletes
// it); a failed construction is deleted like a made one.
QxResult RecDecorator_Con(void* object, void* inner);
QxResult RecErrorDecorator_Con(void* object, void* inner);
QxResult RecErrorDecorator_Term(void* object);
void* RecDecorator_GetInterface(void* object, uint32_t id);
const ClassDescriptor* RecDecorator_GetClass(void);
const ClassDescriptor* RecErrorDecorator_GetClass(void);

}  // extern "C"
