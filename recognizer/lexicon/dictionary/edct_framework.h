#pragma once
// Everything the dictionary service needs of the object framework and of the
// binary block format, behind one seam: the recognizer library implements it
// over its framework (edct_framework.cpp); the text-to-speech server, which
// compiles the service in over its own framework variant, supplies its own
// implementation of these functions.
#include <cstdint>

#include "runtime/qx_types.h"

namespace edct::framework {

// A dictionary holds one start of the framework from its open to its close.
QxResult start();
QxResult stop();

// The dictionary data inside `data`: the payload of chunk 256 when the data is
// a binary block of type 64, else the data itself. A type-64 block with an
// incompatible version or without chunk 256 gives 0x81e02100.
QxResult unwrap(uint8_t* data, uint32_t length, uint8_t** payload, uint32_t* payloadLength);

// Bytes of the saved block around `dataBytes` of dictionary data; 0 when the
// size cannot be computed.
uint32_t blockSize(uint32_t dataBytes);

// Writes the saved block's header and the head of chunk 256, holding exactly
// `dataBytes`, into the buffer (which must hold blockSize(dataBytes) bytes),
// in the foreign byte order when asked; *payload becomes the chunk's payload.
QxResult writeBlock(void* buffer, uint32_t bufferSize, bool foreignOrder, uint32_t charWidth, uint32_t dataBytes,
                    uint8_t** payload);

}  // namespace edct::framework
