#pragma once
// The word-network decoder's result record as the recognizer reads it: the
// N-best paths, best first, and the three reference tracks (frame indexed,
// capacity + 1 entries: entry t holds the cumulative score of one fixed
// reference state over the frames before t).
#include <cstdint>

extern "C" {

typedef struct WordNetPathItem WordNetPathItem;
struct WordNetPathItem {
  int32_t element;    // the word-end element in the network's element array
  int32_t score;      // cumulative score at the word's end
  uint32_t endFrame;
  uint32_t unused;
  WordNetPathItem* next;  // later in time
};

typedef struct WordNetPath WordNetPath;
struct WordNetPath {
  uint32_t unused0;
  int32_t total;
  uint32_t unused2;
  WordNetPathItem* first;
  WordNetPath* next;
};

typedef struct WordNetResult {
  WordNetPath* first;
  uint32_t trackCapacity;
  int32_t* tracks[3];
} WordNetResult;

}  // extern "C"
