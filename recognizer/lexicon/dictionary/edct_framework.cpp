// The dictionary service's seam over the recognizer library's framework and
// binary blocks.
#include "recognizer/framework/binblock.h"
#include "recognizer/lexicon/dictionary/edct_framework_blocks.h"

namespace edct::framework {

QxResult start() { return OOC_INIT(); }

QxResult stop() { return OOC_TERMINATE(); }

}  // namespace edct::framework
