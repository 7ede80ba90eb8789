// The transcoder's function table, its broker entry point.
#include "runtime/qx_edition.h"
#include "sapi/synthesizer/xcoder/xcoder.h"

namespace {

constexpr XcoderInterface kInterface = {
    {0, 0},           xcoder_ClassOpen,     xcoder_ClassClose,     xcoder_ObjOpen,
    xcoder_ObjClose,  xcoder_Reset,         xcoder_SetInputType,   xcoder_GetInputType,
    xcoder_SetOutputType, xcoder_SetTypes,  xcoder_Read,           xcoder_MapMarkers,
    xcoder_Convert,
};

}  // namespace

extern "C" QxResult xcoder_GetInterface(uint32_t version, void** table) {
  // The CE 5 edition compares only the low 8 bits of the version.
  const uint32_t v = qx::kCe5 ? (version & 0xFF) : version;
  if (v > 1) return qx::result(0x89D3E001);
  if (!table) return qx::result(0x88102007);
  *table = const_cast<XcoderInterface*>(&kInterface);
  return 0;
}
