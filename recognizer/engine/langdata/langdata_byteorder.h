#pragma once
// Byte-order helpers of the language data, the context images and the
// network code.
#include <cstdint>

extern "C" {

uint32_t langdata_IsForeignOrder(uint32_t flag);
uint32_t langdata_IsHostBigEndian(void);
// Reverses the bytes of each of `count` elements of `elementBytes` bytes.
void langdata_SwapArray(void* data, uint32_t count, uint32_t elementBytes);
// The byte-order mark this host writes.
uint32_t langdata_HostOrderMark(void);

}  // extern "C"
