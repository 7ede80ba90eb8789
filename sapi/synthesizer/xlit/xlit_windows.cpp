// The Windows code-page transliterators 1250 (Central European), 1252
// (Western) and 1254 (Turkish; not in the CE 5 edition).
#include "sapi/synthesizer/xlit/xlit_page.h"

namespace xlit {
namespace {

// Binds the decode and encode tables of each Windows code page to the shared conversion loops.
// Each Page record joins two captureless lambdas with the page's own status words, and Tables
// turns the record into the plain and sized function tables that the exported getters hand out.
constexpr Page k1250 = {
    [](const uint8_t* p, size_t) { return decodeSingle(kCp1250Decode, *p); },
    [](char16_t c) { return encodeSingle(kCp1250Encode, kCp1250EncodeCount, c); },
    0x03262004, 0x83262009, 0x0325E004, 0x8325E009, 0x8325E007};

// The lambdas ignore the count of available bytes, because a unit here is one byte and Page
// promises at least one.
constexpr Page k1252 = {
    [](const uint8_t* p, size_t) { return decodeSingle(kCp1252Decode, *p); },
    [](char16_t c) { return encodeSingle(kCp1252Encode, kCp1252EncodeCount, c); },
    0x0320A004, 0x8320A009, 0x03206004, 0x83206009, 0x83206007};

#if !QX_EDITION_CE5
constexpr Page k1254 = {
    [](const uint8_t* p, size_t) { return decodeSingle(kCp1254Decode, *p); },
    [](char16_t c) { return encodeSingle(kCp1254Encode, kCp1254EncodeCount, c); },
    0x03286004, 0x83286009, 0x03282004, 0x83282009, 0x83282007};
#endif

// Carried in the constant data; only xlit_1252_GetVersionMarker reads it.
const char kVersionMarker1252[] = "#TTSVE_VER\nHalvorin\nxlit_1252, 1.02\n";

}  // namespace
}  // namespace xlit

extern "C" {

QxResult xlit_1250_GetInterface(uint32_t version, void** table) {
  return xlit::Tables<xlit::k1250>::get(version, table);
}

QxResult xlit_1252_GetInterface(uint32_t version, void** table) {
  return xlit::Tables<xlit::k1252>::get(version, table);
}

#if !QX_EDITION_CE5
// Needs the same guard as k1254, which the CE 5 edition does not define.
QxResult xlit_1254_GetInterface(uint32_t version, void** table) {
  return xlit::Tables<xlit::k1254>::get(version, table);
}
#endif

const char* xlit_1252_GetVersionMarker(void) { return xlit::kVersionMarker1252; }

}  // extern "C"
