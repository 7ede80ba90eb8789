#pragma once
// The context classes of the CE 5 edition: CtxObject with Ctx at getter
// position 6 and CtxGrmObject, which adds CtxGrm at position 7.
#include "recognizer/ce5/api/ctx_ifaces.h"
#include "recognizer/ce5/framework/api_object.h"

extern "C" {

typedef struct CtxObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    CtxIface ctx;
  } own;
} CtxObjectClass;

typedef struct CtxGrmObjectClass {
  CtxObjectClass ctx;
  struct {
    uintptr_t reserved[kOocReservedWords];
    CtxGrmIface ctxGrm;
  } own;
} CtxGrmObjectClass;

extern CtxObjectClass CtxObject_Class;
extern CtxGrmObjectClass CtxGrmObject_Class;

}  // extern "C"
