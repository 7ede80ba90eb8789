#pragma once
// Resource records and safe handles, and the library's fixed error strings.
#include "runtime/qx_types.h"

extern "C" {

QxResult rsrc_Open(HeapHandle heap, CritsecClass lockClass, void* brokerObject, void* logObject,
                   ResourceHandle* out);
QxResult rsrc_Close(ResourceHandle handle);
QxResult InitRsrcFunction(ResourceHandle handle, ResourceRecord** out);

QxResult safeh_HandleCheck(SafeHandle handle, uint32_t expectedTag, size_t objectSize);
int safeh_HandlesEqual(SafeHandle a, SafeHandle b);
SafeHandle* safeh_GetNullHandle(SafeHandle* out);

const char* qx_ErrorGetString(QxResult word);
const char* qx_ErrorGetModuleName(void);

}  // extern "C"
