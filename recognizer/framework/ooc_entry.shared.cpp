// The library's load and unload notifications: loading starts the object
// framework (opening the shared heap on the first start), unloading stops it.
#include "recognizer/framework/ooc_object.h"

namespace {

__attribute__((constructor)) void onLoad() { OOC_INIT(); }
__attribute__((destructor)) void onUnload() { OOC_TERMINATE(); }

}  // namespace
