// Wrapping an inner object in a decorator subclass that keeps the inner
// object's interfaces.
#include "recognizer/framework/decorator_forward.h"
#include "runtime/qx_edition.h"

namespace ooc {

QxResult decorate(void* object, void* inner, const uint32_t* ids, void** const* kept, size_t count) {
  void* previousOuter = inner ? apiSlots(inner).GetOuter(inner) : nullptr;
  QxResult r = Decorator_Con(object, inner);
  if (r != 0) return r;
  for (size_t i = 0; i < count; ++i) {
    *kept[i] = apiSlots(inner).GetInterface(inner, ids[i]);
    if (!*kept[i]) {
      apiSlots(inner).SetOuter(inner, previousOuter);
      static_cast<Decorator*>(object)->inner = nullptr;
      for (size_t k = 0; k < count; ++k) *kept[k] = nullptr;
      return qx::result(0x80002007);
    }
  }
  return 0;
}

}  // namespace ooc
