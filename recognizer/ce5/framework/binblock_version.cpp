// The format versions that the older framework variant's readers require
// per block type.
#include "recognizer/ce5/framework/binblock.h"

using binblock::versionWord;

extern "C" {

uint32_t BinBlock_GetRequiredVersion(uint32_t type) {
  switch (type) {
    case 16:
      return versionWord(1, 0, 1);
    case 32: case 48: case 64: case 96: case 112:
      return versionWord(1, 0, 0);
    case 80:
      return versionWord(2, 0, 0);
    default:
      return 0;
  }
}

int BinBlock_IsVersionCompatible(uint32_t stored, uint32_t required) {
  return binblock::versionCompatible(stored, required);
}

}  // extern "C"
