#pragma once
// The end-pointer's periodicity detector: the audio decimated 2:1 by a
// half-band filter into a history at half rate, the energy of the newest
// half frame against a noise level learnt from silent frames, and a voicing
// score: the log of the best normalised correlation over the lag range.
#include <cstdint>

#include "recognizer/frontend/endpoint/fe_endpointer.h"

extern "C" {

// (Re)allocates and clears the buffers for frames of `samples`; 0 when out
// of memory.
int fe_PeriodicitySize(FeEndPointer* e, uint32_t samples);
void fe_PeriodicityFree(FeEndPointer* e);
void fe_PeriodicityClear(FePeriodicity* p);
// One audio frame: decimates it into the history and computes the frame's
// W(0) and voicing score.
void fe_PeriodicityFrame(FeEndPointer* e, const int16_t* frame);
// Records the current frame's W(0) as a noise frame.
void fe_PeriodicityNoiseFrame(FePeriodicity* p);

}  // extern "C"
