#pragma once
// The buffer context's class in the CE 5 edition: CtxObject's descriptor
// with CtxBuf (interface 8) at getter position 5, the free position beside
// the other context interfaces (Ctx 6, CtxGrm 7).
#include "recognizer/api/context/ctx_buf_iface.h"
#include "recognizer/ce5/api/ctx_classes.h"

extern "C" {

typedef struct CtxBufObjectClass {
  CtxObjectClass ctx;
  struct {
    uintptr_t reserved[kOocReservedWords];
    CtxBufIface ctxBuf;
  } own;
} CtxBufObjectClass;

extern CtxBufObjectClass CtxBufObject_Class;

}  // extern "C"
