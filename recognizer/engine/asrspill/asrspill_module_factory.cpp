// The recognizer's module factory.
#include "recognizer/engine/asrspill/asrspill_module_factory.h"

#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/extraevent/extraevent.h"
#include "recognizer/engine/graphdec/graph_decoder.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/segmenter/segmenter.h"
#include "recognizer/engine/tree/tree_decoder.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

// Maps a module id to the create function of one engine module and returns the new module to the
// calling system. The six engine ids, the graph decoder's included, have their creators here. An
// unknown id gives null, and the third argument plays no part in the choice.
TosModule* asrspill_ModuleFactory(TosSystem* system, uint8_t id, uint16_t) {
  switch (id) {
    case kAsrModuleScorer:
      return asrspill_ScorerCreate(system, id);
    case kAsrModuleMainDecoder:
      return asrspill_Decoder2Create(system, id);
    case kAsrModuleSegmenter:
      return asrspill_SegmenterCreate(system, id);
    case kAsrModuleTreeDecoder:
      return asrspill_Decoder4Create(system, id);
    case kAsrModuleExtraEvents:
      return asrspill_ExtraEventCreate(system, id);
    case kAsrModuleDecoder6:
      return asrspill_Decoder6Create(system, id);
    default:
      return nullptr;
  }
}
