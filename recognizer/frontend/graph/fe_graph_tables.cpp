// The front end's graph tables. Modules 15-17 and queues 35-37 are made on
// demand; the noise module's outputs are, in port order, queues 24, 25, 26
// and 29; connection order fixes each module's input numbering.
#include "recognizer/frontend/graph/fe_graph.h"

extern "C" {

const uint8_t fe_ModuleTable[] = {0,  1, 1,  1, 2,  1, 3,  1, 4,  1, 5,  1, 6,  1, 7,  1, 8, 1, 9, 1,
                                  10, 1, 11, 1, 12, 1, 13, 1, 14, 1, 15, 0, 16, 0, 17, 0, 18, 1, 0xFF, 0};

const uint8_t fe_QueueTable[] = {19, 1, 0,  20, 1, 1,  21, 1, 2,  22, 1, 3,  23, 1, 4,  24, 1, 5,  25, 1, 5,
                                 26, 1, 5,  27, 1, 6,  28, 1, 7,  29, 1, 5,  30, 1, 9,  31, 1, 11, 32, 1, 12,
                                 33, 1, 13, 34, 1, 14, 35, 0, 15, 36, 0, 16, 37, 0, 17, 38, 1, 18, 0xFF, 0, 0};

const uint8_t fe_ConnectionTable[] = {38, 0,  19, 1,  20, 2,  21, 3,  22, 4,  23, 5,  24, 6,  24, 7,  19, 8,
                                      27, 8,  25, 8,  24, 8,  28, 8,  26, 8,  29, 9,  25, 10, 30, 10, 30, 11,
                                      31, 12, 25, 12, 32, 13, 25, 14, 19, 15, 35, 16, 25, 16, 26, 16, 36, 17,
                                      34, 18, 33, 18, 32, 18, 31, 18, 30, 18, 25, 18, 37, 18, 0xFF, 0};

}  // extern "C"
