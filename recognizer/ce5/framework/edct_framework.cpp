// The dictionary service's seam over the older framework variant: there is
// no shared heap to start, and the version of a dictionary block is checked
// here, after opening it, with this variant's readers.
#include "recognizer/ce5/framework/binblock.h"
#include "recognizer/lexicon/dictionary/edct_framework_blocks.h"

namespace edct::framework {

QxResult start() { return 0; }

QxResult stop() { return 0; }

}  // namespace edct::framework
