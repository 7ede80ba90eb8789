#pragma once
// Decorators of the lexicon interface Lex (id 20) and of the
// grapheme-to-phoneme interface G2PTrans (id 11): a pass-through decorator
// of each, and an error decorator of each that tests pointer arguments and
// the calling order before it forwards a call.
//
// LexErrorDecorator notes whether dictionaries and a grapheme-to-phoneme
// object were attached through it and refuses to be deleted (0x80002011)
// while either is; G2PErrorDecorator allows one begin (method 2) and end
// (method 3) bracket at a time. A flag changes only when the forwarded call
// succeeds; a refused call does not reach the inner object. The
// constructors refuse an inner object without the decorated interface
// (0x80002007) and leave it as it was.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/lexicon/lexobject/lex_object.h"

extern "C" {

enum { kG2PTransInterfaceId = 11 };

// An element of the arrays G2PTrans takes: two words.
typedef struct G2PTransElement {
  uintptr_t first;
  uintptr_t second;
} G2PTransElement;

// G2PTrans (id 11): seven methods known by position and argument shape.
typedef struct G2PTransIface {
  QxResult (*Method0)(void* object, const G2PTransElement* elements, uint32_t count);
  QxResult (*Method1)(void* object, G2PTransElement* elements, uint32_t count);
  QxResult (*Begin)(void* object, uintptr_t value);  // method 2
  QxResult (*End)(void* object);                     // method 3
  QxResult (*Method4)(void* object, uintptr_t* first, uintptr_t* second);
  QxResult (*Method5)(void* object, const G2PTransElement* elements, uint32_t count);
  QxResult (*Method6)(void* object, uintptr_t value);
  uintptr_t offset;
} G2PTransIface;

typedef struct LexDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  LexIface lex;
} LexDecoratorClass;

typedef struct G2PDecoratorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  G2PTransIface g2p;
} G2PDecoratorClass;

typedef struct LexDecorator {
  Decorator decorator;
  const LexIface* lexIface;
  void* innerLex;
} LexDecorator;

typedef struct LexErrorDecorator {
  LexDecorator base;
  uint32_t dictionariesAttached;
  uint32_t g2pAttached;
} LexErrorDecorator;

typedef struct G2PDecorator {
  Decorator decorator;
  const G2PTransIface* g2pIface;
  void* innerG2P;
} G2PDecorator;

typedef struct G2PErrorDecorator {
  G2PDecorator base;
  uint32_t active;  // between method 2 and method 3
} G2PErrorDecorator;

extern const LexDecoratorClass LexDecorator_Class;
extern const LexDecoratorClass LexErrorDecorator_Class;
extern const G2PDecoratorClass G2PDecorator_Class;
extern const G2PDecoratorClass G2PErrorDecorator_Class;

QxResult LexDecorator_Con(void* object, void* inner);
QxResult LexErrorDecorator_Con(void* object, void* inner);
QxResult G2PDecorator_Con(void* object, void* inner);
QxResult G2PErrorDecorator_Con(void* object, void* inner);

// 0x80002011 while dictionaries or a grapheme-to-phoneme object are attached.
QxResult LexErrorDecorator_Term(void* object);

void* LexDecorator_GetInterface(void* object, uint32_t id);
void* G2PDecorator_GetInterface(void* object, uint32_t id);

const ClassDescriptor* LexDecorator_GetClass(void);
const ClassDescriptor* LexErrorDecorator_GetClass(void);
const ClassDescriptor* G2PDecorator_GetClass(void);
const ClassDescriptor* G2PErrorDecorator_GetClass(void);

}  // extern "C"
