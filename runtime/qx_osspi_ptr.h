#pragma once
// Pointer checks: the only place the package probes memory handed to it.
#include "runtime/qx_types.h"

extern "C" {

QxResult osspi_IsGoodReadPtr(const void* p, size_t size);
QxResult osspi_IsGoodWritePtr(void* p, size_t size);
QxResult osspi_IsGoodStringPtr(void* p, size_t length);
QxResult osspi_IsGoodCodePtr(const void* p);

}  // extern "C"
