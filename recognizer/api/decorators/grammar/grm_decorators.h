#pragma once
// Decorators of the grammar object: GrmDecorator passes every call of Grm
// (interface 16) on; GrmErrorDecorator checks the arguments first and
// counts each list, buffer and saved block it hands out until its free
// method gives it back, refusing deletion (0x80002112) while any is
// outstanding. A refused call answers its word and reaches nothing.
#include <cstdint>

#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/framework/api_object.h"

extern "C" {

typedef struct GrmDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  GrmIface grm;
} GrmDecoratorClass;

typedef struct GrmDecorator {
  Decorator decorator;
  const GrmIface* grmIface;
  void* innerGrm;
} GrmDecorator;

typedef struct GrmErrorDecorator {
  GrmDecorator base;
  uint32_t ruleContents;
  uint32_t wordTranscriptions;
  uint32_t ruleIds;
  uint32_t savedBinaries;
  uint32_t words;
  uint32_t ruleNames;
  uint32_t savedBinariesEx;
} GrmErrorDecorator;

extern const GrmDecoratorClass GrmDecorator_Class;
extern const GrmDecoratorClass GrmErrorDecorator_Class;

// The inner object is owned by the decorator from then on.
QxResult GrmDecorator_Con(void* object, void* inner);
QxResult GrmErrorDecorator_Con(void* object, void* inner);
QxResult GrmErrorDecorator_Term(void* object);
void* GrmDecorator_GetInterface(void* object, uint32_t id);
const ClassDescriptor* GrmDecorator_GetClass(void);
const ClassDescriptor* GrmErrorDecorator_GetClass(void);

}  // extern "C"
