#pragma once
// Decorators of the interfaces that only the decorators know
// (decorator_only_ifaces.h). For each there is a pass-through decorator and
// an error-checking decorator that enforces the interface's calling
// protocol: a refused call answers its word, reaches nothing and changes
// nothing (but where a method says otherwise). Spa, Splitter and Usw sit
// on objects that also take frames through DataSink (7), which their
// decorators wrap too. The log decorators of Spa, SpellTree and Usw pass
// every call on and write nothing; AsrSpellEngLogDecorator writes
// call-trace records of the spelling engine's calls while logging is on
// (LogControl, 23) and answers its log target for id 22.
#include <cstdint>

#include "recognizer/api/decorators/decorator_only_ifaces.h"
#include "recognizer/api/decorators/log/log_call.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

extern "C" {

typedef struct SemResDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  SemResIface semRes;
} SemResDecoratorClass;

typedef struct ResEditorDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  ResEditorIface resEditor;
} ResEditorDecoratorClass;

typedef struct ITNDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  ItnIface itn;
} ITNDecoratorClass;

typedef struct ITNCmpDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  ItnCmpIface itnCmp;
} ITNCmpDecoratorClass;

typedef struct SpaDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  SpaIface spa;
  DataSinkIface sink;
} SpaDecoratorClass;

typedef struct SpellEngDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  SpellEngIface spellEng;
} SpellEngDecoratorClass;

typedef struct AsrSpellEngLogDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  SpellEngIface spellEng;
  LogControlIface log;
} AsrSpellEngLogDecoratorClass;

typedef struct SpellTreeDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  SpellTreeIface spellTree;
} SpellTreeDecoratorClass;

typedef struct SplitterDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  SplitterIface splitter;
  DataSinkIface sink;
} SplitterDecoratorClass;

typedef struct UswDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  UswIface usw;
  DataSinkIface sink;
} UswDecoratorClass;

typedef struct SemResDecorator {
  Decorator decorator;
  const SemResIface* semResIface;
  void* innerSemRes;
} SemResDecorator;

typedef struct ResEditorDecorator {
  Decorator decorator;
  const ResEditorIface* resEditorIface;
  void* innerResEditor;
} ResEditorDecorator;

typedef struct ITNDecorator {
  Decorator decorator;
  const ItnIface* itnIface;
  void* innerItn;
} ITNDecorator;

typedef struct ITNCmpDecorator {
  Decorator decorator;
  const ItnCmpIface* itnCmpIface;
  void* innerItnCmp;
} ITNCmpDecorator;

typedef struct SpaDecorator {
  Decorator decorator;
  const SpaIface* spaIface;
  const DataSinkIface* sinkIface;
  void* innerSpa;
  void* innerSink;
} SpaDecorator;

// States: 1 idle, 2 a source attached, 3 set up, 4 set up with a source
// (ready), 5 running, 6 stopped with a result waiting (0 while being made).
typedef struct SpaErrorDecorator {
  SpaDecorator base;
  void* source;
  uint32_t state;
  uint32_t frameSize;
  uint32_t outstanding;  // items of method 7 not given back
} SpaErrorDecorator;

typedef struct SpellEngDecorator {
  Decorator decorator;
  const SpellEngIface* spellEngIface;
  void* innerSpellEng;
} SpellEngDecorator;

// States: 1 not started, 2 started, 3 input added.
typedef struct SpellEngErrorDecorator {
  SpellEngDecorator base;
  uint32_t state;
  uint32_t results;       // result arrays handed out, not freed
  uint32_t emptyResults;  // empty answers of GetResult, not freed
} SpellEngErrorDecorator;

typedef struct AsrSpellEngLogDecorator {
  SpellEngDecorator base;
  const LogControlIface* logIface;
  LogState log;
} AsrSpellEngLogDecorator;

typedef struct SpellTreeDecorator {
  Decorator decorator;
  const SpellTreeIface* spellTreeIface;
  void* innerSpellTree;
  void* innerObject;  // the inner object again
} SpellTreeDecorator;

typedef struct SpellTreeErrorDecorator {
  SpellTreeDecorator base;
  uint32_t firstKind;   // items of methods 1 and 2 not given back
  uint32_t secondKind;  // items of method 6 not given back
  uint32_t depth;       // sections opened (method 11) and not closed
} SpellTreeErrorDecorator;

typedef struct SplitterDecorator {
  Decorator decorator;
  const SplitterIface* splitterIface;
  const DataSinkIface* sinkIface;
  void* innerSplitter;
  void* innerSink;
} SplitterDecorator;

// States: 0 nothing, 1 set up, 2 a source attached, 3 both, 4 running.
typedef struct SplitterErrorDecorator {
  SplitterDecorator base;
  uint32_t state;
  void* source;
} SplitterErrorDecorator;

typedef struct UswDecorator {
  Decorator decorator;
  const UswIface* uswIface;
  const DataSinkIface* sinkIface;
  void* innerUsw;
  void* innerSink;
} UswDecorator;

// States: 0 no source, 1 a source (idle), 2 running, 3 stopped with a
// result waiting, 4 the result taken (its queries allowed).
typedef struct UswErrorDecorator {
  UswDecorator base;
  void* source;
  uint32_t state;
  uint32_t frameSize;
} UswErrorDecorator;

extern const SemResDecoratorClass SemResDecorator_Class;
extern const SemResDecoratorClass SemResErrorDecorator_Class;
extern const ResEditorDecoratorClass ResEditorDecorator_Class;
extern const ResEditorDecoratorClass ResEditorErrorDecorator_Class;
extern const ITNDecoratorClass ITNDecorator_Class;
extern const ITNDecoratorClass ITNErrorDecorator_Class;
extern const ITNCmpDecoratorClass ITNCmpDecorator_Class;
extern const ITNCmpDecoratorClass ITNCmpErrorDecorator_Class;
extern const SpaDecoratorClass SpaDecorator_Class;
extern const SpaDecoratorClass SpaErrorDecorator_Class;
extern const SpaDecoratorClass SpaLogDecorator_Class;
extern const SpellEngDecoratorClass SpellEngDecorator_Class;
extern const SpellEngDecoratorClass SpellEngErrorDecorator_Class;
extern const AsrSpellEngLogDecoratorClass AsrSpellEngLogDecorator_Class;
extern const SpellTreeDecoratorClass SpellTreeDecorator_Class;
extern const SpellTreeDecoratorClass SpellTreeErrorDecorator_Class;
extern const SpellTreeDecoratorClass SpellTreeLogDecorator_Class;
extern const SplitterDecoratorClass SplitterDecorator_Class;
extern const SplitterDecoratorClass SplitterErrorDecorator_Class;
extern const UswDecoratorClass UswDecorator_Class;
extern const UswDecoratorClass UswErrorDecorator_Class;
extern const UswDecoratorClass UswLogDecorator_Class;

// Each constructor takes the decorator's storage and the inner object,
// which the decorator owns from then on.
QxResult SemResDecorator_Con(void* object, void* inner);
QxResult SemResErrorDecorator_Con(void* object, void* inner);
QxResult ResEditorDecorator_Con(void* object, void* inner);
QxResult ResEditorErrorDecorator_Con(void* object, void* inner);
QxResult ITNDecorator_Con(void* object, void* inner);
QxResult ITNErrorDecorator_Con(void* object, void* inner);
QxResult ITNCmpDecorator_Con(void* object, void* inner);
QxResult ITNCmpErrorDecorator_Con(void* object, void* inner);
QxResult SpaDecorator_Con(void* object, void* inner);
QxResult SpaErrorDecorator_Con(void* object, void* inner);
QxResult SpaLogDecorator_Con(void* object, void* inner);
QxResult SpellEngDecorator_Con(void* object, void* inner);
QxResult SpellEngErrorDecorator_Con(void* object, void* inner);
QxResult AsrSpellEngLogDecorator_Con(void* object, void* inner);
QxResult SpellTreeDecorator_Con(void* object, void* inner);
QxResult SpellTreeErrorDecorator_Con(void* object, void* inner);
QxResult SpellTreeLogDecorator_Con(void* object, void* inner);
QxResult SplitterDecorator_Con(void* object, void* inner);
QxResult SplitterErrorDecorator_Con(void* object, void* inner);
QxResult UswDecorator_Con(void* object, void* inner);
QxResult UswErrorDecorator_Con(void* object, void* inner);
QxResult UswLogDecorator_Con(void* object, void* inner);

QxResult SpaErrorDecorator_Term(void* object);
QxResult SpellEngErrorDecorator_Term(void* object);
QxResult SpellTreeErrorDecorator_Term(void* object);
QxResult SplitterErrorDecorator_Term(void* object);
QxResult UswErrorDecorator_Term(void* object);

void* SemResDecorator_GetInterface(void* object, uint32_t id);
void* ResEditorDecorator_GetInterface(void* object, uint32_t id);
void* ITNDecorator_GetInterface(void* object, uint32_t id);
void* ITNCmpDecorator_GetInterface(void* object, uint32_t id);
void* SpaDecorator_GetInterface(void* object, uint32_t id);
void* SpellEngDecorator_GetInterface(void* object, uint32_t id);
void* AsrSpellEngLogDecorator_GetInterface(void* object, uint32_t id);
void* SpellTreeDecorator_GetInterface(void* object, uint32_t id);
void* SplitterDecorator_GetInterface(void* object, uint32_t id);
void* UswDecorator_GetInterface(void* object, uint32_t id);

const ClassDescriptor* SemResDecorator_GetClass(void);
const ClassDescriptor* SemResErrorDecorator_GetClass(void);
const ClassDescriptor* ResEditorDecorator_GetClass(void);
const ClassDescriptor* ResEditorErrorDecorator_GetClass(void);
const ClassDescriptor* ITNDecorator_GetClass(void);
const ClassDescriptor* ITNErrorDecorator_GetClass(void);
const ClassDescriptor* ITNCmpDecorator_GetClass(void);
const ClassDescriptor* ITNCmpErrorDecorator_GetClass(void);
const ClassDescriptor* SpaDecorator_GetClass(void);
const ClassDescriptor* SpaErrorDecorator_GetClass(void);
const ClassDescriptor* SpaLogDecorator_GetClass(void);
const ClassDescriptor* SpellEngDecorator_GetClass(void);
const ClassDescriptor* SpellEngErrorDecorator_GetClass(void);
const ClassDescriptor* AsrSpellEngLogDecorator_GetClass(void);
const ClassDescriptor* SpellTreeDecorator_GetClass(void);
const ClassDescriptor* SpellTreeErrorDecorator_GetClass(void);
const ClassDescriptor* SpellTreeLogDecorator_GetClass(void);
const ClassDescriptor* SplitterDecorator_GetClass(void);
const ClassDescriptor* SplitterErrorDecorator_GetClass(void);
const ClassDescriptor* UswDecorator_GetClass(void);
const ClassDescriptor* UswErrorDecorator_GetClass(void);
const ClassDescriptor* UswLogDecorator_GetClass(void);

}  // extern "C"
