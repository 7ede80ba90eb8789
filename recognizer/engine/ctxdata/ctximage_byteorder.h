#pragma once
// Recognising and converting the byte order of a compiled context image.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/ctxdata/ctximage_layout.h"

namespace ctximage {

enum { kOrderUnknown = -1, kOrderHost = 0, kOrderForeign = 1 };

// The order of an image's fields, told by its mark.
int storedOrder(const void* image, size_t length);
// Reverses every multi-byte field of an image with this layout in place.
void swapFields(uint8_t* image, const Layout& layout);

}  // namespace ctximage
