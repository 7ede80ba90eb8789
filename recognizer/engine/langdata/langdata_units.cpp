// The unit tables of chunk 0x800 and the expansion of unit strings into
// model states through their decision trees.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "recognizer/engine/langdata/langdata_internal.h"

namespace langdata {

namespace {

enum : int8_t { kLeaf = -128, kStopA = -127, kStopB = -126 };
enum : uint32_t { kEdgeStart = 1, kEdgeEnd = 2, kUnlimited = 0xFFFFFFFFu };

struct UnitTables {
  uint32_t unitCount, questions, longest, neutral, tableUnits, nodeCount;
  const uint8_t *statesPerUnit, *answers, *roots, *nodes;
};

UnitTables tablesOf(const LangData* ld) {
  const LangDataRecord& r = ld->record;
  UnitTables t{};
  t.unitCount = u16(r.unitHeader);
  t.questions = r.questionCount;
  t.longest = r.unitHeader[6];
  t.neutral = r.unitHeader[8];
  t.statesPerUnit = r.statesPerUnit;
  t.answers = r.answers;
  t.roots = r.roots;
  t.nodes = r.nodes;
  t.nodeCount = r.nodeCount;
  t.tableUnits = r.tableUnits;
  return t;
}

// The state count of a unit, or false for a unit the tables do not hold. The
// units of the unit count were checked at open; a unit beyond it is expanded
// from the tables like the others (without the word-edge rule) when they
// cover it, so its row is checked here.
bool statesOf(const UnitTables& t, uint32_t unit, uint32_t* states) {
  if (unit >= t.tableUnits) return false;
  *states = t.statesPerUnit[unit];
  return *states <= t.longest;
}

// The units of a string with what lies around it: pads outside, every
// context unit clamped to the neutral unit.
struct Context {
  const void* units;
  bool wide;
  int64_t count;
  uint32_t leftPad, rightPad;
  uint32_t at(int64_t i, uint32_t neutral) const {
    uint32_t u;
    if (i < 0) {
      u = leftPad;
    } else if (i >= count) {
      u = rightPad;
    } else {
      u = wide ? static_cast<const uint16_t*>(units)[i] : static_cast<const uint8_t*>(units)[i];
    }
    return u > neutral ? neutral : u;
  }
};

struct Emitter {
  uint16_t* out;
  uint32_t capacity;
  uint32_t count = 0;
  void emit(uint16_t state, uint32_t times) {
    for (uint32_t k = 0; k < times; ++k, ++count) {
      if (out && count < capacity) out[count] = state;
    }
  }
};

// Walks the tree of (unit, state) for the unit at position i. False ends
// the whole expansion with count 0: a stop node, or a tree that leaves its
// tables.
bool walk(const UnitTables& t, uint32_t unit, uint32_t state, const Context& ctx, int64_t i, bool edge,
          bool first, bool last, Emitter& e) {
  int64_t node = i16(t.roots + 2 * (uint64_t(unit) * t.longest + state));
  for (uint32_t steps = 0; steps <= t.nodeCount; ++steps) {
    if (node < 0 || node >= t.nodeCount) return false;
    const uint8_t* n = t.nodes + kLdTreeNodeBytes * node;
    const int8_t offset = int8_t(n[0]);
    const uint16_t value = u16(n + 2);
    if (offset == kLeaf) {
      e.emit(value, n[4]);
      return true;
    }
    if (offset == kStopA || offset == kStopB || value >= t.questions) return false;
    bool yes;
    if (edge && offset == 0 && uint32_t(value) + 2 >= t.questions) {
      yes = uint32_t(value) + 2 == t.questions ? first : last;
    } else {
      yes = t.answers[uint64_t(ctx.at(i + offset, t.neutral)) * t.questions + value] != 0;
    }
    const uint8_t skip = yes ? n[5] : n[4];
    if (skip == 0) return false;
    node += skip;
  }
  return false;
}

// Expands the units at positions [from, to) of the context. Edge flags
// apply to the string's first and last positions (for a key, to its centre).
uint32_t expand(const LangData* ld, const Context& ctx, int64_t from, int64_t to, uint32_t edgeFlags,
                bool keyEdges, uint16_t* out, uint32_t capacity, uint32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!ld->record.unitHeader) return 0;
  // An expansion that ends with count 0 writes nothing: it is counted first,
  // so that a caller that sized its buffer by counting is never overrun.
  if (out && expand(ld, ctx, from, to, edgeFlags, keyEdges, nullptr, 0, nullptr) == 0) return 0;
  const UnitTables t = tablesOf(ld);
  Emitter e{out, capacity};
  for (int64_t i = from; i < to; ++i) {
    const uint32_t unit = ctx.wide ? static_cast<const uint16_t*>(ctx.units)[i] : static_cast<const uint8_t*>(ctx.units)[i];
    uint32_t states = 0;
    if (!statesOf(t, unit, &states)) return 0;
    const bool first = keyEdges || i == from, last = keyEdges || i == to - 1;
    const bool atStart = first && (edgeFlags & kEdgeStart), atEnd = last && (edgeFlags & kEdgeEnd);
    const bool edge = (atStart || atEnd) && unit < t.unitCount;
    for (uint32_t s = 0; s < states; ++s) {
      if (!walk(t, unit, s, ctx, i, edge, atStart, atEnd, e)) return 0;
    }
  }
  if (outCount) *outCount = e.count;
  return e.count;
}

uint32_t expandBytes(const LangData* ld, const uint8_t* units, uint32_t count, uint32_t edgeFlags, uint16_t* out,
                     uint32_t* outCount) {
  const uint32_t neutral = ld->record.unitHeader ? ld->record.unitHeader[8] : 0;
  const Context ctx{units, false, count, neutral, neutral};
  return expand(ld, ctx, 0, count, edgeFlags, false, out, kUnlimited, outCount);
}

template <class Unit>
uint32_t expandRange(const LangData* ld, const Unit* start, const Unit* end, uint32_t leftPad, uint32_t rightPad,
                     uint32_t edgeFlags, uint16_t* out, uint32_t capacity, uint32_t* outCount) {
  const int64_t count = end > start ? end - start : 0;
  const Context ctx{start, sizeof(Unit) == 2, count, leftPad, rightPad};
  return expand(ld, ctx, 0, count, edgeFlags, false, out, capacity, outCount);
}

uint32_t expandKey(const LangData* ld, const uint8_t window[3], uint32_t edgeFlags, uint16_t* out,
                   uint32_t* outCount) {
  const uint32_t neutral = ld->record.unitHeader ? ld->record.unitHeader[8] : 0;
  const Context ctx{window, false, 3, neutral, neutral};
  return expand(ld, ctx, 1, 2, edgeFlags, true, out, kUnlimited, outCount);
}

// Slot 42, with the expansions' bound: a unit the tables do not hold makes
// the whole string count 0, as it makes its expansion empty.
uint32_t stringStateCount(const LangData* ld, const uint16_t* units, uint32_t count) {
  if (!ld->record.unitHeader) return 0;
  const UnitTables t = tablesOf(ld);
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t states = 0;
    if (!statesOf(t, units[i], &states)) return 0;
    total += states;
  }
  return total;
}

// Slot 44: every context unit for the open side in turn; context units
// whose expansion gives the same states share one candidate.
uint32_t candidates(const LangData* ld, const uint8_t window[3], uint32_t openSide, uint32_t edgeFlags,
                    LangDataCandidateSet* set) {
  if (!ld->record.unitHeader || !set) return 1;
  set->count = 0;
  uint32_t used = 0;
  const uint32_t neutral = ld->record.unitHeader[8];
  for (uint32_t v = 0; v <= neutral; ++v) {
    uint8_t w[3] = {window[0], window[1], window[2]};
    w[openSide ? 2 : 0] = uint8_t(v);
    const uint32_t n = expandKey(ld, w, edgeFlags, nullptr, nullptr);
    if (n > 255 || used + n > set->stateLimit) return 1;
    uint16_t* states = set->states + used;
    expandKey(ld, w, edgeFlags, states, nullptr);
    LangDataCandidate* match = nullptr;
    for (uint16_t c = 0; c < set->count && !match; ++c) {
      LangDataCandidate& k = set->records[c];
      if (k.length == n && std::memcmp(k.states, states, 2 * size_t(n)) == 0) match = &k;
    }
    if (!match) {
      if (set->count == set->recordLimit) return 1;
      match = &set->records[set->count++];
      std::memset(match, 0, sizeof *match);
      match->states = states;
      match->length = uint8_t(n);
      used += n;
    }
    match->contexts[v / 8] |= uint8_t(1u << (v % 8));
  }
  return 0;
}

const uint8_t* unitInventory(const LangData* ld) { return ld->record.unitHeader; }
const uint8_t* statesPerUnit(const LangData* ld) { return ld->record.statesPerUnit; }

}  // namespace

void fillUnitSlots(LangDataSlots* s) {
  s->unitInventory = unitInventory;
  s->statesPerUnit = statesPerUnit;
  s->expandBytes = expandBytes;
  s->expandRange16 = expandRange<uint16_t>;
  s->expandRange8 = expandRange<uint8_t>;
  s->stringStateCount = stringStateCount;
  s->expandKey = expandKey;
  s->candidates = candidates;
}

bool readUnits(LangData* ld) {
  const Span units = chunk(ld, kLdUnits);
  if (!units) return true;
  const Span header = subChunk(ld, units, kLdUnitHeader);
  const Span states = subChunk(ld, units, kLdStatesPerUnit);
  const Span answers = subChunk(ld, units, kLdAnswers);
  const Span roots = subChunk(ld, units, kLdTreeRoots);
  const Span nodes = subChunk(ld, units, kLdTreeNodes);
  if (!header || !states || !answers || !roots || !nodes || header.size < kLdUnitHeaderBytes) return false;
  const uint32_t unitCount = u16(header.data), longest = header.data[6], neutral = header.data[8];
  // The question count as stored or with its bytes swapped, whichever fits
  // the answer table; a count of 0 fits nothing.
  const uint16_t stored = u16(header.data + 4);
  uint16_t questions = 0;
  for (uint16_t q : {stored, uint16_t(__builtin_bswap16(stored))}) {
    if (q != 0 && answers.size / q - 1 == neutral) {
      questions = q;
      break;
    }
  }
  if (questions == 0) return false;
  if (states.size < unitCount || roots.size < 2 * uint64_t(unitCount) * longest) return false;
  const uint32_t nodeCount = nodes.size / kLdTreeNodeBytes;
  for (uint32_t u = 0; u < unitCount; ++u) {
    if (states.data[u] > longest) return false;
    for (uint32_t s = 0; s < states.data[u]; ++s) {
      const int16_t root = i16(roots.data + 2 * (uint64_t(u) * longest + s));
      if (root < 0 || uint32_t(root) >= nodeCount) return false;
    }
  }
  LangDataRecord& r = ld->record;
  r.tableUnits = longest != 0 ? std::min<uint32_t>(states.size, roots.size / (2 * longest)) : states.size;
  r.units = units.data;
  r.unitsSize = units.size;
  r.unitHeader = header.data;
  r.statesPerUnit = states.data;
  r.answers = answers.data;
  r.roots = roots.data;
  r.nodes = nodes.data;
  r.nodeCount = nodeCount;
  r.questionCount = questions;
  return true;
}

}  // namespace langdata
