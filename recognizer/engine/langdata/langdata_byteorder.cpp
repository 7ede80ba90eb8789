/*
 * Byte-order tests and an in-place swap of array elements, with C linkage so that C code can call
 * them.
 */
#include "recognizer/engine/langdata/langdata_byteorder.h"

#include <algorithm>

extern "C" {

uint32_t langdata_IsForeignOrder(uint32_t flag) { return flag != 0; }

uint32_t langdata_IsHostBigEndian(void) { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }

void langdata_SwapArray(void* data, uint32_t count, uint32_t elementBytes) {
  auto* p = static_cast<uint8_t*>(data);
  // Elements of 0 or 1 bytes come out unchanged.
  for (uint32_t i = 0; i < count; ++i, p += elementBytes) std::reverse(p, p + elementBytes);
}

uint32_t langdata_HostOrderMark(void) { return 1; }

}  // extern "C"
