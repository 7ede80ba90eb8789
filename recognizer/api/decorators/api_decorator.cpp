// Wrapping an inner engine API object in a decorator.
#include "recognizer/api/decorators/api_decorator.h"

namespace apideco {

QxResult wrap(void* object, void* inner, const uint32_t* ids, void** const* kept, size_t count) {
  for (size_t i = 0; i < count; ++i) *kept[i] = nullptr;
  const QxResult r = Decorator_Con(object, inner);
  if (r != 0) return r;
  for (size_t i = 0; i < count; ++i) *kept[i] = ooc::apiSlots(inner).GetInterface(inner, ids[i]);
  return 0;
}

}  // namespace apideco
