// The multi-thread buffer's block size for a sink's frame format, and the
// byte-order conversion of the values the reader publishes.
#include "recognizer/frontend/fe_sink_ref.h"
#include "recognizer/frontend/mtbuffer/mtbuf_block.h"

extern "C" {

// Sizes a shared block for a given sink and converts values between the two sides' byte orders.
// The size is computed in 64 bits, so a result too large for 32 is refused before it is narrowed.
QxResult MThreadBuf_RequiredSize(void* sinkObject, uint32_t slots, uint32_t* size) {
  void* iface = sinkObject ? ooc::apiSlots(sinkObject).GetInterface(sinkObject, kFxIfaceDataSink) : nullptr;
  if (!iface) return mtb::fail(mtb::kErrNoSink);
  const fe::SinkRef k = fe::sinkRef(iface);
  uint32_t bytes = 0, samples = 0;
  const QxResult r = k.m->GetFrameFormat(k.object, &bytes, &samples);
  if (r != 0) return r;
  const uint64_t needed = (uint64_t(bytes) + 2) * slots + kMtbHeaderBytes;
  if (needed > 0xFFFFFFFFu) return mtb::fail(mtb::kErrOverflow);
  *size = uint32_t(needed);
  return 0;
}

// The order word is the writer's 0x04030201 as the reader's loads see it, so each case names one
// byte permutation and the default leaves the value alone. Under 0x03040102 the bytes swap within
// each half: 0x11223344 becomes 0x22114433.
uint32_t MThreadBuf_ConvertU32(uint32_t orderWord, uint32_t value) {
  switch (orderWord) {
    case 0x01020304u: return __builtin_bswap32(value);
    case 0x03040102u: return (value & 0x00FF00FFu) << 8 | (value & 0xFF00FF00u) >> 8;
    case 0x02010403u: return value << 16 | value >> 16;
    default: return value;
  }
}

uint16_t MThreadBuf_ConvertU16(uint32_t orderWord, uint16_t value) {
  switch (orderWord) {
    case 0x01020304u:
    case 0x03040102u: return uint16_t(value << 8 | value >> 8);
    default: return value;
  }
}

}  // extern "C"
