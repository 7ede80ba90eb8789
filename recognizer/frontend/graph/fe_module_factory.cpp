// The front end's module factory: module id = type.
#include "recognizer/frontend/cepstra/fe_cepstra.h"
#include "recognizer/frontend/cepstra/fe_dynamics.h"
#include "recognizer/frontend/endpoint/fe_endpointer.h"
#include "recognizer/frontend/features/fe_assembly.h"
#include "recognizer/frontend/features/fe_normalisation.h"
#include "recognizer/frontend/features/fe_projection.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/level/fe_hysteresis.h"
#include "recognizer/frontend/level/fe_level.h"
#include "recognizer/frontend/level/fe_median.h"
#include "recognizer/frontend/noise/fe_noise.h"
#include "recognizer/frontend/pitch/fe_pitch.h"
#include "recognizer/frontend/signal/fe_framing.h"
#include "recognizer/frontend/signal/fe_rate_reduction.h"
#include "recognizer/frontend/signal/fe_signal_monitor.h"
#include "recognizer/frontend/power/fe_filterbank.h"
#include "recognizer/frontend/power/fe_power.h"
#include "recognizer/frontend/warp/fe_warp.h"

namespace {

// Maps a module id to the function that creates that module, through a constant array indexed by
// the id itself. The factory checks the id, then calls the entry with the system and the same id,
// and hands back what the create function returns. Entries are matched by position alone, so
// inserting or removing one shifts the type of the ids after it.
constexpr FeModuleCreateFn kCreate[kFeModuleTypes + 1] = {
    nullptr,                  // 0: the owner
    &fe_CreateSignalMonitor,  // 1
    &fe_CreateFraming,        // 2
    &fe_CreateSpectrum,       // 3
    &fe_CreateFilterbank,     // 4
    &fe_CreateNoise,          // 5
    &fe_CreateLevel,          // 6
    &fe_CreateMedian,         // 7
    &fe_CreateEndPointer,     // 8
    &fe_CreateCepstra,        // 9
    &fe_CreateWarp,           // 10
    &fe_CreateDynamics,       // 11
    &fe_CreateNormalisation,  // 12
    &fe_CreateProjection,     // 13
    &fe_CreateHysteresis,     // 14
    &fe_CreateRateReduction,  // 15
    &fe_CreatePitchCandidates,  // 16
    &fe_CreatePitchTracker,     // 17
    &fe_CreateAssembly,         // 18
};

}  // namespace

extern "C" TosModule* fe_ModuleFactory(TosSystem* system, uint8_t id, uint16_t) {
  // The range test must come first, since it guards the array read: id 19 is refused without
  // touching kCreate, while id 0 reaches the table and is refused by its null entry.
  if (id > kFeModuleTypes || !kCreate[id]) return nullptr;
  return kCreate[id](system, id);
}
