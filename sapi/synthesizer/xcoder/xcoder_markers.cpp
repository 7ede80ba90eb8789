// Mapping the core's marker positions (bytes of the converted text) back to
// positions in the text the transcoder read.
#include "runtime/qx_edition.h"
#include "sapi/synthesizer/xcoder/xcoder_object.h"

namespace xcoder {

namespace {

bool mapsText(uint32_t type) {
  switch (type) {
    case 1: case 2: case 8: case 16: case 32: case 64: case 256: case 512:
      return true;
    default:
      return false;
  }
}

// The input position of output position p. A position at the very end of a
// piece has no entry of its own: it maps to where the piece's input ended.
bool mapPosition(const Object* o, uint32_t p, uint32_t* mapped) {
  for (const Piece* piece = o->firstPiece; piece; piece = piece->next) {
    if (uint64_t(piece->outputBase) + piece->count < p) continue;
    if (p < piece->outputBase) return false;
    const uint32_t at = p - piece->outputBase;
    *mapped = piece->inputBase + (at < piece->count ? uint32_t(piece->map[at]) : piece->inputCount);
    return true;
  }
  return false;
}

}  // namespace

}  // namespace xcoder

using namespace xcoder;

extern "C" QxResult xcoder_MapMarkers(SafeHandle object, TtsegOutMarker* markers, uint32_t count) {
  Object* o = nullptr;
  QxResult r = checkObject(object, &o);
  if (r != 0) return r;
  if (o->passThrough || !o->firstPiece || !markers) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    TtsegOutMarker& m = markers[i];
    if (!mapsText(m.type)) continue;
    uint32_t start = 0, end = 0;
    if (!mapPosition(o, m.textPos, &start) || !mapPosition(o, m.textPos + m.textLen, &end))
      return qx::result(0x8810200F);
    m.textPos = start;
    m.textLen = end >= start ? end - start : 0;
  }
  return 0;
}
