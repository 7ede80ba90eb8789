// The CE 5 edition's server allocates and deletes engine objects with
// helpers of its own, since that edition of the recognizer library exports
// neither (the CE 6 edition's server imports the library's).
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
#include "recognizer/ce5/framework/heap_object_ops.h"

extern "C" {

void* HeapObject__Alloc(HeapHandle heap, size_t size) { return ooc5::allocObject(heap, size); }

QxResult HeapObject__Delete(void* object) { return ooc5::deleteObject(object); }

}  // extern "C"
#endif
