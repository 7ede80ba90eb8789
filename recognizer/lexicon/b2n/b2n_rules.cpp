// The built-in broad-to-narrow rule set: classes, variables and the code of
// its passes, as constant data; the header and pass table are made per link.
#include "recognizer/lexicon/b2n/b2n_rules.h"

#include <array>
#include <cstring>

#include "runtime/qx_heap.h"

namespace {

constexpr uint8_t E = kB2nEnd;
constexpr uint8_t kNot = kB2nNotSymbol;
constexpr uint8_t kC1 = kB2nClass1;
constexpr uint8_t kVar = kB2nVariable;
constexpr uint8_t kOpt = kB2nOptional;
constexpr uint8_t kAlt = kB2nAlternatives;
constexpr uint8_t kAny = kB2nUnlimited;
constexpr uint8_t kKeep = kB2nKeepSurplus;
constexpr uint8_t kMarks = kB2nSkipDeleted;

// Class table 1, rows counted from 1 ({n} is the byte n).
constexpr const char* kClassRows1[] = {
    "M\x9d\xa4",                                                   // 1
    "!,.:;",                                                       // 2
    " #",                                                          // 3
    " -",                                                          // 4
    "[]",                                                          // 5
    " ",                                                           // 6
    "+",                                                           // 7
    "$@AEIJOUY^aeiouy\x8d\x91",                                    // 8
    "?DNRSTZbdfghjklmnprstvwz",                                    // 9
    "$?@ADEIJNORSTUYZ^abdefghijklmnoprstuvwyz\x8d\x91",            // 10
    "DSTZfsvz",                                                    // 11
    "bdgkpt",                                                      // 12
    "\"'`",                                                        // 13
    " \"#$'-?@ADEIJNORSTUYZ^`abdefghijklmnoprstuvwyz\x8d\x91",     // 14
    "{}",                                                          // 15
    "'.2",                                                         // 16
    "$&0:@AEIOU^aeiou",                                            // 17
    "$%&'()*+.026:=?@ADEIKORSTUZ^_abdefghijklmnoprstuvwz{}",       // 18
    "$'?DEISTUZ^bdfghijklmnpstuvwz",                               // 19
};

// Class table 2: the voiced and the voiceless stops, each valued by its
// place (1 labial, 2 alveolar, 3 velar), which indexes the stop letters.
constexpr const char* kClassRows2[] = {"bdg", "ptk"};

using Row = std::array<uint8_t, kB2nClassRowBytes>;

constexpr Row memberRow(const char* members, bool valued) {
  Row row{};
  uint8_t value = 1;
  for (const char* m = members; *m; ++m, ++value) {
    const uint8_t code = uint8_t(*m);
    if (code >= kB2nFirstClassCode && code < kB2nFirstClassCode + kB2nClassRowBytes)
      row[code - kB2nFirstClassCode] = valued ? value : 1;
  }
  return row;
}

template <size_t N>
constexpr std::array<Row, N> table(const char* const (&rows)[N], bool valued) {
  std::array<Row, N> t{};
  for (size_t i = 0; i < N; ++i) t[i] = memberRow(rows[i], valued);
  return t;
}

constexpr auto kClassTable1 = table(kClassRows1, false);
constexpr auto kClassTable2 = table(kClassRows2, false);
constexpr auto kClassValues = table(kClassRows2, true);
static_assert(kClassValues[1]['t' - kB2nFirstClassCode] == 2 && kClassValues[1]['k' - kB2nFirstClassCode] == 3);

// Per variable {table: 4 class table 1, 5 class table 2; row from 0}.
constexpr uint8_t kVariableClasses[kB2nVariableCount * 2] = {
    4, 18,  // 1: class 19
    4, 8,   // 2: class 9
    4, 1,   // 3: class 2
    5, 1,   // 4: the voiceless stops
    5, 1,   // 5: the voiceless stops
    5, 0,   // 6: the voiced stops
    4, 11,  // 7: class 12
    4, 10,  // 8: class 11
    4, 17,  // 9: class 18
    4, 14,  // 10: class 15
};

constexpr uint16_t kPassFirst[] = {0, 0, 1, 16, 42, 73};
constexpr uint16_t kPassLast[] = {0, 0, 15, 41, 72, 107};
constexpr uint16_t kLastRule = kPassLast[5];

// Rule 58's left context: a syllable mark, a vowel or l, any symbols but
// syllable and stress marks, then the stress mark (nearest first).
#define STRESSED_SYLLABLE_LEFT                                                                           \
  '.', kAlt, 1, kC1, 17, kAlt, 2, 'l', kAlt, 0, kB2nRepeatGroup, 0, kAny, kNot, '.', kNot, '\'', kNot, '2', \
      kB2nRepeatGroup, '\'', E
// Rule 58's right context: an optional secondary stress, one vowel that is
// not "&", then anything but d.
#define UNSTRESSED_VOWEL_RIGHT \
  kOpt, 1, '\'', '2', kOpt, 0, kB2nGroup, 1, 1, kC1, 17, kNot, '&', kB2nGroup, kNot, 'd', E
// Any stress or syllable marks.
#define MARKS kB2nRepeat, 0, kAny, kC1, 16

// The code of rules 1-107, one rule after the other.
constexpr uint8_t kCode[] = {
    // Pass 3, in tier 1: cleaning. Class-1 symbols go, with the deletion
    // marks after them; a run of marks after a broad symbol closes up; a
    // question mark and the quotes are marked in tier 5.
    kB2nTierSelection, 1, 1,                                   // 1
    5, kC1, 1, kMarks, E, E, E, E,                             // 2
    5, kVar, 9, kMarks, E, E, E, kVar, 9, E,                   // 3
    kB2nTierSelection, 1, 5,                                   // 4
    5, '?', E, E, E, '?', E,                                   // 5
    5, '"', E, E, E, '"', E,                                   // 6
    5, '\'', E, E, E, '\'', E,                                 // 7
    5, '`', E, E, E, '`', E,                                   // 8
    kB2nTierSelection, 1, 1,                                   // 9
    0, 0, 0, 0, 0, 0,                                          // 10-15
    // Pass 4, from tier 1 into tier 2: the base phone set in the notation of
    // pass 5. One first-match group; its last rule copies every other broad
    // symbol.
    kB2nTierSelection, 1, 2,                                   // 16
    13, 't', 'S', E, E, E, 't', '&', 'S', E,                   // 17
    13, 'e', E, E, E, 'E', '0', E,                             // 18
    13, 'a', E, E, E, 'A', E,                                  // 19
    13, 'R', E, E, E, 'r', '6', E,                             // 20
    13, 'r', E, E, E, 'R', '+', E,                             // 21
    13, '`', E, E, E, '\'', '2', E,                            // 22
    13, '#', E, E, E, '#', E,                                  // 23
    13, kVar, 9, E, E, E, kVar, 9, E,                          // 24
    kB2nTierSelection, 1, 1,                                   // 25
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            // 26-41
    // Pass 5, from tier 2 into tier 3: the narrow form.
    // 42-46: tier 3 starts as deletion marks except word joins, which tier 2 copies in.
    kB2nTierSelection, 3, 3,                                   // 42
    5, kNot, '#', E, E, E, kKeep, kMarks, E,                   // 43
    kB2nTierSelection, 1, 1,                                   // 44
    kB2nTierSelection, 2, 3,                                   // 45
    5, '#', E, E, E, '#', E,                                   // 46
    // 47-66: one group; at each position of tier 2 the first that matches writes tier 3.
    13, 'I', E, E, 'n', 'K', kOpt, 1, 'z', kOpt, 0, '#', E, 'i', '0', E,                          // 47
    13, 't', E, 'k', E, '.', 'l', E, '(', 't', '}', '*', '=', '0', ')', E,                        // 48
    13, 't', E, 'n', E, '#', E, '(', 't', '}', '*', 't', '{', ')', E,                             // 49
    13, 'R', '+', E, kAlt, 1, '0', 'E', kAlt, 2, '$', kAlt, 0, E, E, '%', 'r', E,                // 50
    13, 'E', '0', E, E, '.', 'R', '+', E, 'E', '0', '%', 'r', E,                                  // 51
    13, '$', E, E, '.', 'R', '+', E, '$', '%', 'r', E,                                            // 52
    13, 'i', E, E, kNot, ':', E, 'i', ':', E,                                                     // 53
    13, 'u', E, E, kNot, ':', E, 'u', ':', E,                                                     // 54
    13, 'b', E, E, E, 'b', '}', E,                                                                // 55
    13, 'd', E, E, kNot, '&', E, 'd', '}', E,                                                     // 56
    13, 'g', E, E, E, 'g', '}', E,                                                                // 57
    13, 't', E, STRESSED_SYLLABLE_LEFT, UNSTRESSED_VOWEL_RIGHT, 'r', '6', E,                      // 58
    13, kVar, 4, E, MARKS, 's', E, kNot, '&', E, kVar, 4, '}', E,                                 // 59
    13, kVar, 4, E, E, MARKS, 's', E, kVar, 4, '}', E,                                            // 60
    13, kVar, 4, E, E, MARKS, kAlt, 1, 'l', kAlt, 2, 'j', kAlt, 3, 'w', kAlt, 0, E, kVar, 4, '}', E,  // 61
    13, kVar, 4, E, E, '#', E, kVar, 4, '}', E,                                                   // 62
    13, kVar, 4, E, E, kNot, '&', E, kVar, 4, '{', E,                                             // 63
    13, 'I', E, kAlt, 1, 's', kAlt, 2, 'z', kAlt, 0, E, 'z', '#', E, 'i', '0', E,                 // 64
    13, 'I', E, kAlt, 1, 'S', kAlt, 2, 'Z', kAlt, 0, E, 'z', '#', E, 'i', '0', E,                 // 65
    13, kVar, 9, E, E, E, kVar, 9, E,                                                             // 66
    // 67-72: in tier 3, flapped t and d after a stressed vowel may also stay stops.
    kB2nTierSelection, 1, 1,                                                                      // 67
    kB2nTierSelection, 3, 3,                                                                      // 68
    5, 'r', '6', E, E, E, '(', 't', '{', '*', 'r', '6', ')', E,                                   // 69
    5, 'd', '}', E, STRESSED_SYLLABLE_LEFT, UNSTRESSED_VOWEL_RIGHT, '(', 'd', '}', '*', 'r', '6', ')', E,  // 70
    kB2nTierSelection, 1, 1,                                                                      // 71
    0,                                                                                            // 72
    // Pass 6 (release and syllable annotations in tier 4) holds no rules of
    // its own: its rules are left open.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 73-107
};

#undef STRESSED_SYLLABLE_LEFT
#undef UNSTRESSED_VOWEL_RIGHT
#undef MARKS

constexpr size_t kRuleSlots = kB2nRuleCount + 1;  // indexed by rule number
using RuleBytes = std::array<uint8_t, kRuleSlots>;

// 1-based offsets of each rule's code: tier selections take three bytes, a
// no-operation one, every other rule four sections ended by 255 (no operand
// of this code is 255).
constexpr std::array<uint32_t, kRuleSlots> offsets() {
  std::array<uint32_t, kRuleSlots> o{};
  size_t at = 0;
  for (uint16_t rule = 1; rule <= kLastRule; ++rule) {
    o[rule] = uint32_t(at + 1);
    const uint8_t type = kCode[at];
    if (type == kB2nTierSelection) {
      at += 3;
    } else if (type == 0) {
      at += 1;
    } else {
      at += 1;
      for (int sections = 0; sections < 4; ++at) {
        if (kCode[at] == E) ++sections;
      }
    }
  }
  return o;
}
constexpr auto kOffsets = offsets();
static_assert(kOffsets[kLastRule] == sizeof kCode, "the code holds rules 1-107 exactly");
static_assert(kCode[kOffsets[42] - 1] == kB2nTierSelection && kCode[kOffsets[58] - 1] == 13 &&
              kCode[kOffsets[66]] == kVar && kCode[kOffsets[69]] == 'r' && kCode[kOffsets[24]] == kVar);

constexpr RuleBytes perRule(uint8_t value) {
  RuleBytes b{};
  for (size_t i = 1; i < kRuleSlots; ++i) b[i] = value;
  return b;
}

constexpr RuleBytes outputLengths() {
  RuleBytes b{};
  const std::pair<uint16_t, uint8_t> lengths[] = {
      {2, 0},  {3, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1},  {17, 3}, {18, 2}, {19, 1}, {20, 2}, {21, 2},
      {22, 2}, {23, 1}, {24, 1}, {43, 0}, {46, 1}, {47, 2}, {48, 7}, {49, 7}, {50, 2}, {51, 4}, {52, 3}, {53, 2}, {54, 2}, {55, 2},
      {56, 2}, {57, 2}, {58, 2}, {59, 2}, {60, 2}, {61, 2}, {62, 2}, {63, 2}, {64, 2}, {65, 2}, {66, 1},
      {69, 7}, {70, 7}};
  for (const auto& [rule, length] : lengths) b[rule] = length;
  return b;
}

// The groups 17-24 and 47-66: skip counts down to 0 at the last member,
// the group size at the head.
constexpr std::pair<uint16_t, uint16_t> kGroups[] = {{17, 24}, {47, 66}};
constexpr RuleBytes skipCounts() {
  RuleBytes b{};
  for (const auto& [head, last] : kGroups)
    for (uint16_t rule = head; rule <= last; ++rule) b[rule] = uint8_t(last - rule);
  return b;
}
constexpr RuleBytes groupSizes() {
  RuleBytes b{};
  for (const auto& [head, last] : kGroups) b[head] = uint8_t(last - head);
  return b;
}
constexpr RuleBytes minimumLeft() {
  RuleBytes b{};
  b[70] = 3;
  return b;
}
constexpr RuleBytes minimumRight() {
  RuleBytes b{};
  b[70] = 2;
  return b;
}

constexpr RuleBytes kOutputLength = outputLengths();
constexpr RuleBytes kSkipCount = skipCounts();
constexpr RuleBytes kGroupSize = groupSizes();
constexpr RuleBytes kMinLeft = minimumLeft();
constexpr RuleBytes kMinRight = minimumRight();
constexpr RuleBytes kRequired = perRule(kB2nBoundary);

}  // namespace

extern "C" {

int b2n_Pass3(B2nWorkspace* ws, int32_t start, int32_t* end) { return b2n_ApplyPass(ws, 3, start, end); }
int b2n_Pass4(B2nWorkspace* ws, int32_t start, int32_t* end) { return b2n_ApplyPass(ws, 4, start, end); }
int b2n_Pass5(B2nWorkspace* ws, int32_t start, int32_t* end) {
  return b2n_ApplyPass(ws, kB2nNarrowPass, start, end);
}
int b2n_Pass6(B2nWorkspace* ws, int32_t start, int32_t* end) { return b2n_ApplyPass(ws, 6, start, end); }

int b2n_PassAll(B2nWorkspace* ws, int32_t start, int32_t* end) {
  int applied = 0;
  for (B2nPassEntry pass : {b2n_Pass3, b2n_Pass4, b2n_Pass5, b2n_Pass6}) {
    applied |= pass(ws, start, end);
    if (ws->overflow) break;
  }
  return applied;
}

B2nRuleSet* b2n_RuleSetCreate(HeapHandle heap) {
  auto* rs = static_cast<B2nRuleSet*>(heap_Calloc(heap, 1, sizeof(B2nRuleSet)));
  auto* passes = static_cast<B2nPassEntry*>(heap_Calloc(heap, kB2nPassTableEntries, sizeof(B2nPassEntry)));
  if (!rs || !passes) {
    if (rs) heap_Free(heap, rs);
    if (passes) heap_Free(heap, passes);
    return nullptr;
  }
  passes[3] = b2n_Pass3;
  passes[4] = b2n_Pass4;
  passes[kB2nNarrowPass] = b2n_Pass5;
  passes[6] = b2n_Pass6;
  rs->tierCount = kB2nTierCount;
  rs->ruleCount = kB2nRuleCount;
  rs->variableCount = kB2nVariableCount;
  rs->firstRule = kPassFirst;
  rs->lastRule = kPassLast;
  rs->classTable1 = kClassTable1[0].data();
  rs->classTable2 = kClassTable2[0].data();
  rs->classValues = kClassValues[0].data();
  rs->stopLetters = "bdgptk";
  rs->stopGroupSize = kB2nStopGroupSize;
  rs->variableClasses = kVariableClasses;
  rs->ruleOffsets = kOffsets.data();
  rs->minLeft = kMinLeft.data();
  rs->minRight = kMinRight.data();
  rs->outputLength = kOutputLength.data();
  rs->skipCount = kSkipCount.data();
  rs->groupSize = kGroupSize.data();
  rs->required1 = kRequired.data();
  rs->required2 = kRequired.data();
  rs->code = kCode;
  rs->codeSize = sizeof kCode;
  rs->passCount = uint16_t(std::size(kPassFirst));
  rs->passes = passes;
  return rs;
}

void b2n_RuleSetFree(HeapHandle heap, B2nRuleSet* ruleSet) {
  if (!ruleSet) return;
  heap_Free(heap, const_cast<B2nPassEntry*>(ruleSet->passes));
  heap_Free(heap, ruleSet);
}

}  // extern "C"
