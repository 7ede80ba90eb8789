// The format versions that the older framework variant's readers require
// per block type.
#include "recognizer/ce5/framework/binblock.h"

namespace {

constexpr uint32_t version(uint32_t major, uint32_t minor, uint32_t patch) {
  return major << 16 | minor << 8 | patch;
}

}  // namespace

extern "C" {

uint32_t BinBlock_GetRequiredVersion(uint32_t type) {
  switch (type) {
    case 16:
      return version(1, 0, 1);
    case 32: case 48: case 64: case 96: case 112:
      return version(1, 0, 0);
    case 80:
      return version(2, 0, 0);
    default:
      return 0;
  }
}

// The same major number and a minor number not above the required one.
int BinBlock_IsVersionCompatible(uint32_t stored, uint32_t required) {
  return (stored >> 16) == (required >> 16) && ((stored >> 8) & 0xFF) <= ((required >> 8) & 0xFF);
}

}  // extern "C"
