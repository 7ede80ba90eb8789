// The broad-to-narrow rule engine: one pass of a rule set over the chart.
#include "recognizer/lexicon/b2n/b2n_engine.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kSpace = ' ';

// The positions of the string during a pass; the boundaries stand at
// first - 1 and last + 1.
struct Frame {
  int32_t first;
  int32_t last;
  uint32_t counts[256];  // the first tier's symbols over the string and its boundaries
  uint8_t focusTier;
  uint8_t outputTier;
};

struct Engine {
  B2nWorkspace* ws;
  const B2nRuleSet* rs;
  Frame f;

  uint8_t* row(int tier) const { return ws->tiers[tier - 1]; }
  uint8_t at(int tier, int32_t pos) const { return row(tier)[pos - 1]; }
  bool inside(int32_t pos) const { return pos >= f.first - 1 && pos <= f.last + 1; }
};

// ---- Rule code structure ----

// Bytes of a test inside a group (244, 247) or of a single-symbol test.
int testLength(uint8_t code) { return code < kB2nLiteralBelow ? 1 : 2; }

// Bytes of one pattern element at ip.
int elementLength(const uint8_t* ip, bool focus) {
  switch (ip[0]) {
    case kB2nToEnd:
    case kB2nSkipDeleted:
      return 1;
    case kB2nRepeat:
      return 5;
    case kB2nRepeatGroup:
    case kB2nGroup: {
      const int head = (ip[0] == kB2nGroup && focus) ? 1 : 3;
      const uint8_t* p = ip + head;
      while (*p != ip[0] && *p != kB2nEnd) p += testLength(*p);
      return int(p - ip) + (*p == ip[0] ? 1 : 0);
    }
    default:
      return testLength(ip[0]);
  }
}

const uint8_t* sectionEnd(const uint8_t* ip, bool focus) {
  while (*ip != kB2nEnd) ip += elementLength(ip, focus);
  return ip;
}

// From just inside an opening (245 1 or 246 1), the first marker of the same
// construct at the same depth: for 245 the closing "245 0"; for 246 the next
// separator "246 k" or the closing "246 0".
const uint8_t* sameLevelMarker(const uint8_t* ip, uint8_t construct) {
  int depth = 0;
  while (*ip != kB2nEnd) {
    if (*ip == construct) {
      if (ip[1] == 1) {
        ++depth;
      } else if (depth == 0) {
        return ip;
      } else if (ip[1] == 0) {
        --depth;
      }
    }
    ip += elementLength(ip, false);
  }
  return ip;
}

// After the "246 0" that closes the alternatives a marker at ip belongs to.
const uint8_t* afterAlternatives(const uint8_t* ip) {
  while (*ip == kB2nAlternatives && ip[1] != 0) ip = sameLevelMarker(ip + 2, kB2nAlternatives);
  return *ip == kB2nEnd ? ip : ip + 2;
}

// ---- Single-symbol tests ----

bool classMember(const uint8_t* table, uint8_t row, uint8_t symbol, uint8_t* value) {
  if (!table || row == 0 || symbol == kB2nBoundary || symbol < kB2nFirstClassCode ||
      symbol >= kB2nFirstClassCode + kB2nClassRowBytes)
    return false;
  const uint8_t v = table[size_t(row - 1) * kB2nClassRowBytes + (symbol - kB2nFirstClassCode)];
  if (value) *value = v;
  return v != 0;
}

bool variableAdmits(Engine& e, uint8_t variable, uint8_t symbol, bool focus) {
  if (variable == 0 || variable > e.rs->variableCount || variable > kB2nVariableLimit) return false;
  uint8_t& value = e.ws->variables[variable];
  if (value != 0) return symbol == value;
  const uint8_t table = e.rs->variableClasses[size_t(variable - 1) * 2];
  const uint8_t row = uint8_t(e.rs->variableClasses[size_t(variable - 1) * 2 + 1] + 1);
  bool member;
  if (table == 4) {
    member = classMember(e.rs->classTable1, row, symbol, nullptr);
  } else if (table == 5) {
    member = classMember(e.rs->classTable2, row, symbol, nullptr);
  } else {
    member = !(focus && symbol == kB2nBoundary);
  }
  if (member) value = symbol;
  return member;
}

// The test `code` with operand `arg` on one symbol; `otherDiffers` makes
// an unknown code mean "differs from the argument" (the repetition 237).
bool testSymbol(Engine& e, uint8_t code, uint8_t arg, uint8_t symbol, bool focus, bool inGroup, bool otherDiffers) {
  if (code < kB2nLiteralBelow && !otherDiffers) return symbol == code;
  if (focus && symbol == kB2nBoundary) return false;
  uint8_t value = 0;
  switch (code) {
    case kB2nNotVariable: {
      const uint8_t v = arg <= kB2nVariableLimit ? e.ws->variables[arg] : 0;
      return v == 0 || symbol != v;
    }
    case kB2nNotSymbol:
      return symbol != kB2nBoundary && symbol != arg;
    case kB2nIsSymbol:
      return symbol != kB2nBoundary && symbol == arg;
    case kB2nPlace:
      if (!classMember(e.rs->classTable2, arg, symbol, nullptr)) return false;
      value = e.rs->classTable2[size_t(arg - 1) * kB2nClassRowBytes + (symbol - kB2nFirstClassCode)];
      if (!inGroup && value != 1) return false;
      e.ws->place = e.rs->classValues[size_t(arg - 1) * kB2nClassRowBytes + (symbol - kB2nFirstClassCode)];
      return true;
    case kB2nNotClass2:
      return symbol != kB2nBoundary && !classMember(e.rs->classTable2, arg, symbol, nullptr);
    case kB2nClass2:
      return classMember(e.rs->classTable2, arg, symbol, nullptr);
    case kB2nNotClass1:
      return symbol != kB2nBoundary && !classMember(e.rs->classTable1, arg, symbol, nullptr);
    case kB2nClass1:
      return classMember(e.rs->classTable1, arg, symbol, nullptr);
    case kB2nVariable:
      return variableAdmits(e, arg, symbol, focus);
    default:
      return symbol != arg;
  }
}

// The position of the next symbol from pos in direction dir on the tier,
// skipping deletion marks; 0 when none lies inside the string's bounds.
int32_t symbolPosition(const Engine& e, int tier, int32_t pos, int dir) {
  while (e.inside(pos) && e.at(tier, pos) == kB2nDeleted) pos += dir;
  return e.inside(pos) ? pos : 0;
}

// One symbol against the tests of a group (244, 247) starting at `tests`;
// on success pos moves past the symbol.
bool groupMatches(Engine& e, const uint8_t* tests, uint8_t closing, int tier, int32_t& pos, int dir, bool focus) {
  const int32_t at = symbolPosition(e, tier, pos, dir);
  if (at == 0) return false;
  int testTier = tier;
  for (const uint8_t* t = tests; *t != closing && *t != kB2nEnd; t += testLength(*t)) {
    if (*t == kB2nTierSwitch || *t == kB2nTierSwitchAlt) {
      if (t[1] >= 1 && t[1] <= kB2nTierCount) testTier = t[1];
      continue;
    }
    if (*t == kB2nTierBack || *t == kB2nTierBackAlt) {
      testTier = tier;
      continue;
    }
    if (!testSymbol(e, *t, t[1], e.at(testTier, at), focus, true, false)) return false;
  }
  pos = at + dir;
  return true;
}

// ---- Matching a section with backtracking ----

enum ChoiceKind : uint8_t { kOptional, kAlternative, kRepetition };

struct Choice {
  const uint8_t* ip;  // optional: its first element; alternative: its marker; repetition: the 247
  int32_t pos;
  uint8_t tier;
  uint8_t previousTier;
  uint8_t kind;
  uint8_t count;
  uint8_t place;
  uint8_t variables[kB2nVariableLimit + 1];
};

struct Matcher {
  Matcher(Engine& engine, int direction, bool inFocus) : e(engine), dir(direction), focus(inFocus) {}

  Engine& e;
  int dir;
  bool focus;
  Choice stack[kB2nChoicePoints];  // left unset: only pushed entries are read
  int depth = 0;
  bool refused = false;  // the stack would have grown past its size

  int32_t pos = 0;
  uint8_t tier = 1;
  uint8_t previousTier = 1;

  bool push(const uint8_t* ip, uint8_t kind, uint8_t count) {
    if (depth == kB2nChoicePoints) {
      refused = true;
      return false;
    }
    Choice& c = stack[depth++];
    c = Choice{ip, pos, tier, previousTier, kind, count, e.ws->place, {}};
    std::memcpy(c.variables, e.ws->variables, sizeof c.variables);
    return true;
  }
  void restore(const Choice& c) {
    pos = c.pos;
    tier = c.tier;
    previousTier = c.previousTier;
    e.ws->place = c.place;
    std::memcpy(e.ws->variables, c.variables, sizeof c.variables);
  }

  // The most recent choice point that still gives a way on: sets ip and
  // answers true, or false when none is left.
  bool backtrack(const uint8_t*& ip) {
    while (depth > 0 && !refused) {
      const Choice c = stack[--depth];
      restore(c);
      switch (c.kind) {
        case kOptional:
          ip = c.ip;
          return true;
        case kAlternative:
          if (c.ip[0] != kB2nAlternatives || c.ip[1] == 0) break;
          if (!push(sameLevelMarker(c.ip + 2, kB2nAlternatives), kAlternative, 0)) return false;
          ip = c.ip + 2;
          return true;
        case kRepetition: {
          const uint8_t maximum = c.ip[2];
          if (maximum != kB2nUnlimited && c.count >= maximum) break;
          if (!groupMatches(e, c.ip + 3, kB2nGroup, tier, pos, dir, focus)) break;
          if (!push(c.ip, kRepetition, uint8_t(std::min<int>(c.count + 1, 254)))) return false;
          ip = c.ip + elementLength(c.ip, false);
          return true;
        }
      }
    }
    return false;
  }

  // Greedy repetition of one symbol test or group; no way back.
  bool repeat(const uint8_t* ip) {
    const uint8_t minimum = ip[1], maximum = ip[2];
    int count = 0;
    while (maximum == kB2nUnlimited || count < maximum) {
      if (ip[0] == kB2nRepeat) {
        const int32_t at = symbolPosition(e, tier, pos, dir);
        if (at == 0 || !testSymbol(e, ip[3], ip[4], e.at(tier, at), focus, false, true)) break;
        pos = at + dir;
      } else if (!groupMatches(e, ip + 3, kB2nRepeatGroup, tier, pos, dir, focus)) {
        break;
      }
      ++count;
    }
    return count >= minimum;
  }

  // One element at ip; false on a mismatch. Moves ip past what it did.
  bool step(const uint8_t*& ip) {
    const uint8_t code = ip[0];
    switch (code) {
      case kB2nOptional:
        if (ip[1] == 0) {
          ip += 2;
          return true;
        }
        if (!push(ip + 2, kOptional, 0)) return false;
        ip = sameLevelMarker(ip + 2, kB2nOptional);
        if (*ip != kB2nEnd) ip += 2;
        return true;
      case kB2nAlternatives:
        if (ip[1] == 1) {
          if (!push(sameLevelMarker(ip + 2, kB2nAlternatives), kAlternative, 0)) return false;
          ip += 2;
        } else {
          ip = afterAlternatives(ip);
        }
        return true;
      case kB2nToEnd:
        pos = e.f.last + 1;
        ++ip;
        return true;
      case kB2nSkipDeleted:
        while (e.inside(pos) && e.at(tier, pos) == kB2nDeleted) pos += dir;
        ++ip;
        return true;
      case kB2nTierBack:
      case kB2nTierBackAlt:
        tier = previousTier;
        ip += 2;
        return true;
      case kB2nTierSwitch:
      case kB2nTierSwitchAlt:
        previousTier = tier;
        if (ip[1] >= 1 && ip[1] <= kB2nTierCount) tier = ip[1];
        ip += 2;
        return true;
      case kB2nRepeat:
      case kB2nRepeatGroup: {
        const bool ok = repeat(ip);
        ip += elementLength(ip, focus);
        return ok;
      }
      case kB2nGroup: {
        if (focus) {
          const bool ok = groupMatches(e, ip + 1, kB2nGroup, tier, pos, dir, true);
          ip += elementLength(ip, true);
          return ok;
        }
        const uint8_t minimum = ip[1], maximum = ip[2];
        for (int i = 0; i < minimum; ++i) {
          if (!groupMatches(e, ip + 3, kB2nGroup, tier, pos, dir, false)) return false;
        }
        if ((maximum == kB2nUnlimited || minimum < maximum) && !push(ip, kRepetition, minimum)) return false;
        ip += elementLength(ip, false);
        return true;
      }
      default: {
        const int32_t at = symbolPosition(e, tier, pos, dir);
        if (at == 0) return false;
        const bool ok = testSymbol(e, code, ip[1], e.at(tier, at), focus, false, false);
        ip += testLength(code);
        pos = at + dir;
        return ok;
      }
    }
  }

  // Matches the section at ip from `start`; on success *end is the position
  // after (in the direction of matching) the last element matched.
  bool run(const uint8_t* ip, int32_t start, int startTier, int32_t* end) {
    pos = start;
    tier = uint8_t(startTier);
    previousTier = tier;
    for (;;) {
      if (*ip == kB2nEnd) {
        if (end) *end = pos;
        return true;
      }
      if (!step(ip) && !backtrack(ip)) return false;
    }
  }
};

// ---- Trying and applying rules ----

struct RuleCode {
  uint8_t type;
  const uint8_t* focus;
  const uint8_t* left;
  const uint8_t* right;
  const uint8_t* output;
};

RuleCode ruleCode(const B2nRuleSet* rs, uint16_t rule) {
  RuleCode c{};
  const uint32_t offset = rs->ruleOffsets[rule];
  if (offset == 0 || offset > rs->codeSize) return c;
  const uint8_t* p = rs->code + offset - 1;
  c.type = p[0];
  if (c.type == kB2nTierSelection || c.type == 0 || c.type == 100) {
    c.focus = p + 1;  // the two tier numbers
    return c;
  }
  c.focus = p + 1;
  c.left = sectionEnd(c.focus, true) + 1;
  c.right = sectionEnd(c.left, false) + 1;
  c.output = sectionEnd(c.right, false) + 1;
  return c;
}

uint8_t baseType(uint8_t type) { return type > 100 && type <= 116 ? uint8_t(type - 100) : type; }
bool anchored(uint8_t t) { return t >= 1 && t <= 4; }

bool requiredPresent(const Engine& e, uint16_t rule) {
  return e.f.counts[e.rs->required1[rule]] != 0 && e.f.counts[e.rs->required2[rule]] != 0;
}

void clearVariables(Engine& e) { std::memset(e.ws->variables, 0, sizeof e.ws->variables); }

// Matches the rule at p; on success *q is the position after its focus. The
// variables it bound stay for the output.
bool tryRule(Engine& e, const RuleCode& c, int32_t p, int32_t* q) {
  clearVariables(e);
  e.ws->place = 0;
  const int tier = e.f.focusTier;
  if (!e.inside(p) || e.at(tier, p) == kB2nDeleted) return false;
  const uint8_t* focus = c.focus;
  int32_t from = p;
  if (anchored(baseType(c.type))) {
    if (e.at(tier, p) != focus[0]) return false;
    ++focus;
    ++from;
  }
  Matcher m{e, +1, true};
  if (!m.run(focus, from, tier, q)) return false;
  Matcher left{e, -1, false};
  if (!left.run(c.left, p - 1, tier, nullptr)) return false;
  Matcher right{e, +1, false};
  return right.run(c.right, *q, tier, nullptr);
}

void countSpan(Engine& e, int32_t from, int32_t to, int sign) {
  for (int32_t i = from; i < to; ++i) e.f.counts[e.at(1, i)] += uint32_t(sign);
}

// Makes the span [p, p + oldLen) newLen long; inserted positions hold
// deletion marks in every tier. False (overflow set) when there is no room.
bool resizeSpan(Engine& e, int32_t p, int32_t oldLen, int32_t newLen) {
  const int32_t q = p + oldLen;
  const int32_t boundary = e.f.last + 1;
  if (newLen > oldLen) {
    const int32_t delta = newLen - oldLen;
    if (e.f.last + delta >= int32_t(e.ws->tail) - 1) {
      e.ws->overflow = 1;
      return false;
    }
    for (int t = 1; t <= kB2nTierCount; ++t) {
      uint8_t* r = e.row(t);
      std::memmove(r + q - 1 + delta, r + q - 1, size_t(boundary - q + 1));
      std::memset(r + q - 1, kB2nDeleted, size_t(delta));
    }
    std::memmove(e.ws->countRow + q - 1 + delta, e.ws->countRow + q - 1, size_t(boundary - q + 1));
    std::memset(e.ws->countRow + q - 1, 0, size_t(delta));
    e.f.last += delta;
  } else if (newLen < oldLen) {
    const int32_t delta = oldLen - newLen;
    const int32_t from = p + newLen;
    for (int t = 1; t <= kB2nTierCount; ++t) {
      uint8_t* r = e.row(t);
      std::memmove(r + from - 1, r + q - 1, size_t(boundary - q + 1));
      std::memset(r + boundary - delta, kSpace, size_t(delta));
    }
    std::memmove(e.ws->countRow + from - 1, e.ws->countRow + q - 1, size_t(boundary - q + 1));
    std::memset(e.ws->countRow + boundary - delta, 0, size_t(delta));
    e.f.last -= delta;
  }
  return true;
}

bool outputHas(const uint8_t* out, uint8_t code) {
  for (const uint8_t* o = out; *o != kB2nEnd; ++o) {
    if (*o == code) return true;
    if (*o == kB2nTierBack || *o == kB2nTierBackAlt || *o == kB2nTierSwitch || *o == kB2nTierSwitchAlt ||
        *o == kB2nPlace || *o == kB2nVariable || *o == kB2nAction)
      ++o;
  }
  return false;
}

enum Applied { kNotApplied, kApplied, kEndPass, kOverflow };

// A sub-pass (output action 254 with k >= 3): the focus span [p, q) is
// copied into the free part of the rows after the string, pass k runs on it
// there (its own growth bounded by the same tail), and its result takes the
// span's place, the rest of the string moving with it. Sub-passes within
// sub-passes stop at a depth of kB2nSubPassDepth, as an overflow.
Applied runSubPass(Engine& e, uint8_t k, int32_t p, int32_t q, int32_t* next) {
  B2nWorkspace* ws = e.ws;
  const int32_t length = q - p;
  const int32_t parked = e.f.last + 2;  // after the string's closing boundary
  if (ws->depth >= kB2nSubPassDepth || parked + length + 1 >= int32_t(ws->tail) - 1) {
    ws->overflow = 1;
    return kOverflow;
  }
  for (int t = 1; t <= kB2nTierCount; ++t) std::memmove(e.row(t) + parked - 1, e.row(t) + p - 1, size_t(length));
  std::memmove(ws->countRow + parked - 1, ws->countRow + p - 1, size_t(length));
  int32_t end = parked + length - 1;
  const B2nPassEntry entry = e.rs->passes && k < kB2nPassTableEntries ? e.rs->passes[k] : nullptr;
  ++ws->depth;
  if (entry) entry(ws, parked, &end);
  else b2n_ApplyPass(ws, k, parked, &end);
  --ws->depth;
  if (ws->overflow) return kOverflow;
  // The result (n positions at `parked`) into the span: the rest of the
  // string and its boundary close up over the old span, the result follows
  // them, and one rotation puts it first. Nothing else moves, so this needs
  // no room beyond what the sub-pass used.
  const int32_t n = end - parked + 1;
  const int32_t rest = e.f.last + 2 - q;  // the rest of the string with its closing boundary
  countSpan(e, p, q, -1);
  const auto place = [&](uint8_t* row, uint8_t fill) {
    std::memmove(row + p - 1, row + q - 1, size_t(rest));
    std::memmove(row + p - 1 + rest, row + parked - 1, size_t(n));
    std::rotate(row + p - 1, row + p - 1 + rest, row + p - 1 + rest + n);
    std::memset(row + p - 1 + rest + n, fill, size_t(parked + n - (p + rest + n)));
  };
  for (int t = 1; t <= kB2nTierCount; ++t) place(e.row(t), kSpace);
  place(ws->countRow, 0);
  e.f.last += n - length;
  countSpan(e, p, p + n, +1);
  *next = n == 0 && length == 0 ? p + 1 : p + n;
  return kApplied;
}

// Applies the output of a matched rule over the focus [p, q); *next is
// where a forward scan continues.
Applied applyOutput(Engine& e, const RuleCode& c, uint16_t rule, int32_t p, int32_t q, int32_t* next) {
  const uint8_t* out = c.output;
  const int32_t focusLen = q - p;
  if (out[0] == kB2nAction) {
    if (out[1] == 1) {
      *next = std::max(q, p + 1);
      return kApplied;
    }
    if (out[1] == 2) return kEndPass;
    if (out[1] >= 3) return runSubPass(e, out[1], p, q, next);
    return kNotApplied;
  }
  const int32_t ruleLen = e.rs->outputLength[rule];
  const bool keep = outputHas(out, kB2nKeepSurplus) && focusLen > ruleLen;
  const int32_t newLen = keep ? focusLen : ruleLen;
  const int32_t surplus = keep ? focusLen - ruleLen : 0;
  countSpan(e, p, q, -1);
  if (!resizeSpan(e, p, focusLen, newLen)) return kOverflow;
  const int32_t spanEnd = p + newLen;
  int32_t pos = p;
  int tier = e.f.outputTier;
  auto write = [&](uint8_t b) {
    if (pos < spanEnd) e.row(tier)[pos - 1] = b;
    ++pos;
  };
  for (const uint8_t* o = out; *o != kB2nEnd; ++o) {
    switch (*o) {
      case kB2nKeepSurplus:
        break;
      case kB2nSkipDeleted:
        for (int32_t i = 0; i < surplus; ++i) write(kB2nDeleted);
        break;
      case kB2nTierBack:
      case kB2nTierBackAlt:
        tier = e.f.outputTier;
        ++o;
        break;
      case kB2nTierSwitch:
      case kB2nTierSwitchAlt:
        if (o[1] >= 1 && o[1] <= kB2nTierCount) tier = o[1];
        ++o;
        break;
      case kB2nPlace: {
        const size_t len = e.rs->stopLetters ? std::strlen(e.rs->stopLetters) : 0;
        const long index = long(e.ws->place) + (long(o[1]) - 1) * long(e.rs->stopGroupSize);
        if (index >= 1 && size_t(index) <= len) write(uint8_t(e.rs->stopLetters[index - 1]));
        ++o;
        break;
      }
      case kB2nVariable:
        if (o[1] <= kB2nVariableLimit && e.ws->variables[o[1]] != 0) write(e.ws->variables[o[1]]);
        ++o;
        break;
      default:
        write(*o);
    }
  }
  countSpan(e, p, spanEnd, +1);
  *next = newLen == 0 && focusLen == 0 ? p + 1 : spanEnd;
  return kApplied;
}

struct PassState {
  bool applied = false;
  bool ended = false;  // end-of-pass action or overflow
};

// Tries the rule at p and applies it; answers what happened.
Applied tryAndApply(Engine& e, uint16_t rule, int32_t p, int32_t* next) {
  const RuleCode c = ruleCode(e.rs, rule);
  if (!c.focus || !c.output) return kNotApplied;
  int32_t q = 0;
  Applied a = kNotApplied;
  if (tryRule(e, c, p, &q)) a = applyOutput(e, c, rule, p, q, next);
  clearVariables(e);
  return a;
}

bool withinBounds(const Engine& e, uint16_t rule, int32_t p, bool unanchored) {
  return p >= e.f.first + e.rs->minLeft[rule] && p <= e.f.last - e.rs->minRight[rule] + (unanchored ? 1 : 0);
}

// A single rule (types 1-8). Answers whether it applied.
bool runSingle(Engine& e, uint16_t rule, uint8_t t, PassState& st) {
  if (!requiredPresent(e, rule)) return false;
  const bool backward = (t % 2) == 0;
  const bool stopFirst = t == 3 || t == 4 || t == 7 || t == 8;
  const bool unanchored = t >= 5;
  bool applied = false;
  int32_t p = backward ? e.f.last - e.rs->minRight[rule] + (unanchored ? 1 : 0) : e.f.first + e.rs->minLeft[rule];
  while (withinBounds(e, rule, p, unanchored)) {
    int32_t next = p + 1;
    const Applied a = tryAndApply(e, rule, p, &next);
    if (a == kEndPass || a == kOverflow) {
      st.ended = true;
      return applied || a == kEndPass;
    }
    if (a == kApplied) {
      applied = true;
      if (stopFirst) break;
      p = backward ? p - 1 : next;
    } else {
      p = backward ? p - 1 : p + 1;
    }
  }
  return applied;
}

// A group (types 9-16) of the rule and the group-size rules after it.
// Answers the rules to skip after it.
uint16_t runGroup(Engine& e, uint16_t head, uint8_t t, PassState& st, bool* applied) {
  const uint16_t size = e.rs->groupSize[head];
  const uint16_t lastMember = uint16_t(std::min<uint32_t>(uint32_t(head) + size, e.rs->ruleCount));
  const bool backward = (t % 2) == 0;
  const bool allMembers = t == 9 || t == 10 || t == 11 || t == 12;
  const bool stopFirst = t == 11 || t == 12 || t == 15 || t == 16;
  *applied = false;
  int32_t p = backward ? e.f.last - e.rs->minRight[head] + 1 : e.f.first + e.rs->minLeft[head];
  while (withinBounds(e, head, p, true)) {
    bool here = false;
    int32_t furthest = p + 1;
    for (uint16_t r = head; r <= lastMember; ++r) {
      if (e.f.counts[e.rs->required1[r]] == 0 || !withinBounds(e, r, p, true)) continue;
      int32_t next = p + 1;
      const Applied a = tryAndApply(e, r, p, &next);
      if (a == kEndPass || a == kOverflow) {
        st.ended = true;
        *applied = *applied || here || a == kEndPass;
        return size;
      }
      if (a != kApplied) continue;
      here = true;
      furthest = std::max(furthest, next);
      if (!allMembers) break;
    }
    if (here) {
      *applied = true;
      if (stopFirst) break;
      p = backward ? p - 1 : furthest;
    } else {
      p = backward ? p - 1 : p + 1;
    }
  }
  if (stopFirst) return *applied ? e.rs->skipCount[head] : size;
  return size;
}

void shiftRows(B2nWorkspace* ws, int32_t from, int32_t to, int32_t count) {
  for (int t = 0; t < kB2nTierCount; ++t) std::memmove(ws->tiers[t] + to - 1, ws->tiers[t] + from - 1, size_t(count));
  std::memmove(ws->countRow + to - 1, ws->countRow + from - 1, size_t(count));
}

}  // namespace

extern "C" {

void b2n_Reset(B2nWorkspace* ws) {
  for (uint8_t* t : ws->tiers) std::memset(t, kSpace, kB2nRowBytes);
  std::memset(ws->countRow, 0, kB2nRowBytes);
  ws->tail = kB2nRowBytes;
  ws->focusTier = 1;
  ws->outputTier = 1;
  std::memset(ws->variables, 0, sizeof ws->variables);
  ws->overflow = 0;
  ws->place = 0;
  ws->depth = 0;
}

int b2n_ApplyPass(B2nWorkspace* ws, uint16_t pass, int32_t start, int32_t* end) {
  const B2nRuleSet* rs = ws->ruleSet;
  const int32_t length = *end - start + 1;
  // The string and its two boundaries must stay clear of the parking area.
  if (start < 1 || length < 0 || start + length + 1 >= int32_t(ws->tail) - 1) {
    ws->overflow = 1;
    *end = start - 2;
    return 0;
  }
  if (!rs || pass == 0 || pass > rs->passCount || rs->firstRule[pass - 1] == 0) return 0;

  Engine e{ws, rs, {}};
  shiftRows(ws, start, start + 1, length);
  for (int t = 0; t < kB2nTierCount; ++t) {
    ws->tiers[t][start - 1] = kB2nBoundary;
    ws->tiers[t][start + length] = kB2nBoundary;
  }
  ws->countRow[start - 1] = 0;
  ws->countRow[start + length] = 0;
  e.f.first = start + 1;
  e.f.last = start + length;
  e.f.focusTier = 1;
  e.f.outputTier = 1;
  countSpan(e, e.f.first - 1, e.f.last + 2, +1);

  PassState st;
  const uint16_t lastRule = std::min(rs->lastRule[pass - 1], rs->ruleCount);
  for (uint32_t rule = rs->firstRule[pass - 1]; rule <= lastRule && !st.ended; ++rule) {
    const RuleCode c = ruleCode(rs, uint16_t(rule));
    const uint8_t t = baseType(c.type);
    if (c.type == kB2nTierSelection) {
      if (c.focus[0] >= 1 && c.focus[0] <= kB2nTierCount) e.f.focusTier = c.focus[0];
      if (c.focus[1] >= 1 && c.focus[1] <= kB2nTierCount) e.f.outputTier = c.focus[1];
      continue;
    }
    if (t >= 1 && t <= 8) {
      const bool applied = runSingle(e, uint16_t(rule), t, st);
      st.applied = st.applied || applied;
      if (applied && (t == 3 || t == 4 || t == 7 || t == 8)) rule += rs->skipCount[rule];
    } else if (t >= 9 && t <= 16) {
      bool applied = false;
      rule += runGroup(e, uint16_t(rule), t, st, &applied);
      st.applied = st.applied || applied;
    }
  }
  ws->focusTier = e.f.focusTier;
  ws->outputTier = e.f.outputTier;
  if (ws->overflow) {
    *end = start - 2;
    return st.applied ? 1 : 0;
  }
  const int32_t newLength = e.f.last - e.f.first + 1;
  shiftRows(ws, e.f.first, start, newLength);
  for (int t = 0; t < kB2nTierCount; ++t) std::memset(ws->tiers[t] + start + newLength - 1, kSpace, 2);
  std::memset(ws->countRow + start + newLength - 1, 0, 2);
  *end = start + newLength - 1;
  return st.applied ? 1 : 0;
}

}  // extern "C"
