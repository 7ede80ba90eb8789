#pragma once
// The recognizer classes of the CE 5 edition: RecObject with Rec at getter
// position 8 and DataSink at 13, and RecGrmObject, which adds RecNotify at
// 30 and overrides GetActiveParams, SetContext, Commit and the DataSink's
// Start with the re-reading of the active rules.
#include "recognizer/ce5/api/rec_ifaces.h"
#include "recognizer/ce5/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

extern "C" {

typedef struct RecObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    RecIface rec;
    DataSinkIface sink;
  } own;
} RecObjectClass;

typedef struct RecGrmObjectClass {
  RecObjectClass rec;
  struct {
    uintptr_t reserved[kOocReservedWords];
    RecNotifyIface notify;
  } own;
} RecGrmObjectClass;

extern RecObjectClass RecObject_Class;
extern RecGrmObjectClass RecGrmObject_Class;

// RecGrmObject's overrides: the active rules re-read, then RecObject's.
QxResult RecGrmObject_GetActiveParams(void* object, RecParam* pairs, uint32_t count);
QxResult RecGrmObject_Commit(void* object);
QxResult RecGrmObject_Start(void* object);

}  // extern "C"

namespace recobject {

// RecNotify's seven notices, each of which marks the rules for re-reading.
void fillNotices(RecNotifyIface& t);

}  // namespace recobject
