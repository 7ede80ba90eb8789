#pragma once
// What the accuracy targets of the tree and graph networks share: a horizon
// of 12 states, the Q16 factor each step of it weighs, and the base value.
#include <cstdint>

namespace netaccuracy {

inline constexpr uint32_t kHorizon = 12;
inline constexpr uint32_t kBase = 135;
// Q16 factors Q[k] = round(65536 x 0.819^(10 - k)) for k below 10, else 65536
// (checked against the rule by the tests).
inline constexpr uint32_t kQ[kHorizon + 1] = {8899,  10865, 13266, 16198, 19778, 24149, 29486,
                                              36002, 43959, 53674, 65536, 65536, 65536};
// Labels of zero states do not shorten the horizon; this bounds how deep a
// chain of them is followed.
inline constexpr uint32_t kMaxWeightDepth = 64;

}  // namespace netaccuracy
