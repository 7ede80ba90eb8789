#pragma once
// The running median of the last n values (the median module, type 7, and
// the end-pointer's median of segment energies): n nodes in a circular
// array, also chained in ascending order; the oldest value leaves when a new
// one comes into a full window. Integer only.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeMedianNode {
  int16_t up;    // next larger, -1 at the top
  int16_t down;  // next smaller, -1 at the bottom
  int32_t value;
} FeMedianNode;

typedef struct FeMedian {
  FeMedianNode* nodes;
  uint16_t window;  // n, at most 16383
  uint16_t count;
  uint16_t writeIndex;
  int16_t smallest, largest, median;
} FeMedian;

// The window over caller memory of `window` nodes; starts empty.
void fe_MedianInit(FeMedian* median, FeMedianNode* nodes, uint16_t window);
void fe_MedianReset(FeMedian* median);
// Inserts a value and answers the median: the middle value of an odd count,
// (a >> 1) + (b >> 1) of the two middle values of an even one.
int32_t fe_MedianInsert(FeMedian* median, int32_t value);
// The window's values oldest first (count of them) into out.
void fe_MedianValues(const FeMedian* median, int32_t* out);

// The median module (type 7): input queue 24, output queue 28, one i32
// each; window parameter 1. The window is never cleared.
typedef struct FeMedianModule {
  TosModule module;
  FeMedian median;
} FeMedianModule;

TosModule* fe_CreateMedian(TosSystem* system, uint8_t id);

}  // extern "C"
