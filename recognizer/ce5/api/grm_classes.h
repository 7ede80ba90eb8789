#pragma once
// The grammar objects' classes in the CE 5 edition: GrmObject with the Grm
// interface at getter position 23 (its last three entries, the grammar
// class operations, abstract) and EngineModeGrammar, which fills those
// three.
#include "recognizer/ce5/api/grm_iface.h"
#include "recognizer/ce5/framework/api_object.h"

extern "C" {

typedef struct GrmObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    GrmIface grm;
  } own;
} GrmObjectClass;

typedef struct EngineModeGrammarClass {
  GrmObjectClass grm;
  uintptr_t reserved[kOocReservedWords];
} EngineModeGrammarClass;

extern GrmObjectClass GrmObject_Class;
extern EngineModeGrammarClass EngineModeGrammar_Class;

}  // extern "C"
