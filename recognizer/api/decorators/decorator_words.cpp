// The decorators' text check.
#include "recognizer/api/decorators/decorator_words.h"

#include "runtime/qx_osspi_ptr.h"

namespace apideco {

QxResult isString(const void* text) { return osspi_IsGoodStringPtr(const_cast<void*>(text), 1); }

}  // namespace apideco
