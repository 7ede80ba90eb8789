// qolm-decode: recognizes WAV files with language data and a context
// (decode_command.h).
#include <iostream>

#include "platform/plat_heap.h"
#include "recognizer/framework/ooc_object.h"
#include "tools/decode/decode_command.h"

int main(int argc, char** argv) {
  // OOC_TERMINATE is paired only with a start that succeeded, so this return leaves it out.
  if (OOC_INIT() != 0) {
    std::cerr << "qolm-decode: the engine library cannot start\n";
    return 2;
  }
  // The heap's peak is handed over as a callback, so that it is read when asked for, not before
  // the work.
  decode::CommandIo io{std::cout, std::cerr, argc > 0 ? argv[0] : "", [] {
                         return plat::heapPeakBytes(static_cast<const plat::Heap*>(OOC_GetHeap()));
                       }};
  const int status = decode::run(std::vector<std::string>(argv + 1, argv + argc), io);
  OOC_TERMINATE();
  return status;
}
