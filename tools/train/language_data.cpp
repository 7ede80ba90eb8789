#include "tools/train/language_data.h"

#include <cstring>
#include <stdexcept>

#include "tools/fixtures/extra_event_blob_writer.h"
#include "tools/train/hmm_chain.h"
#include "tools/train/model_inventory.h"
#include "tools/train/scorer_scheme.h"

namespace train {
namespace {

constexpr char kLanguageCode[] = "ENU";
constexpr uint32_t kSampleRate = 16000;
constexpr uint16_t kScorerOffset = 134;  // the scorer's own default, written out
// The boundary and the garbage pronunciation as the notation splits them
// into symbols, and the unit each stands for.
constexpr char kBoundaryPattern[] = " # # ";
constexpr char kGarbagePattern[] = " # . . . # ";
constexpr uint16_t kReplacementWidth = 16;
constexpr uint32_t kExtraEventChunk = 0xA00;

bool startsSymbol(char c) {
  return std::strchr("\"#$'.789?@^_", c) != nullptr || (c >= 'A' && c <= 'E') || (c >= 'G' && c <= 'J') ||
         (c >= 'L' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isModifier(char c) { return c != '\0' && std::strchr("!+-0123456:<>FK\\`{}~", c) != nullptr; }

// Whether the loop's phone chains are units of their own rather than the
// phones'.
bool loopHasOwnUnits(const ModelSet& m) { return !m.loopStates.empty() || !m.loopRepeats.empty(); }

// The silence, the phones, the garbage, then the loop's own phone units.
uint16_t unitCount(const ModelSet& m) {
  return uint16_t(m.phones.size() + 2 + (loopHasOwnUnits(m) ? m.phones.size() : 0));
}

std::vector<uint8_t> u16Bytes(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// A copy of a tree whose leaves come `repeat` times.
std::shared_ptr<fixtures::Tree> withRepeat(const fixtures::Tree& t, uint8_t repeat) {
  if (t.question < 0) return fixtures::leaf(t.state, repeat);
  return fixtures::ask(t.question, t.offset, withRepeat(*t.yes, repeat), withRepeat(*t.no, repeat));
}

void checkRepeats(const std::vector<uint8_t>& repeats) {
  for (uint8_t n : repeats) {
    if (n < 1 || n > kMaxStateRepeat) throw std::invalid_argument("a state repeat outside 1 to 3");
  }
}

// Every leaf of a tree names a phone state: one after the silence's.
void checkTree(const fixtures::Tree* t, const ModelSet& m) {
  if (!t) throw std::invalid_argument("a phone state without a tree");
  if (t->question < 0) {
    if (t->state < kStatesPerUnit || t->state >= m.states.size())
      throw std::invalid_argument("a tree leaf that names no phone state");
    return;
  }
  if (size_t(t->question) >= m.tying->questions.count() || (t->offset != -1 && t->offset != 0 && t->offset != 1))
    throw std::invalid_argument("a tree question the questions do not hold");
  checkTree(t->yes.get(), m);
  checkTree(t->no.get(), m);
}

void checkTying(const ModelSet& m) {
  const ContextTying& t = *m.tying;
  if (m.states.size() <= kStatesPerUnit) throw std::invalid_argument("three silence states and the trees' leaves");
  if (t.trees.size() != m.phones.size()) throw std::invalid_argument("a tree for every state of every phone");
  if (t.questions.count() > 0xFFFF) throw std::invalid_argument("more questions than a tree node numbers");
  for (const auto& phone : t.trees) {
    if (phone.size() != kStatesPerUnit) throw std::invalid_argument("a tree for every state of every phone");
    for (const auto& tree : phone) checkTree(tree.get(), m);
  }
  for (const auto& in : t.questions.members) {
    if (in.size() != m.phones.size()) throw std::invalid_argument("a question that does not class every phone");
  }
  if (!m.loopStates.empty() || !m.loopRepeats.empty())
    throw std::invalid_argument("the loop's own units with context-dependent states");
}

void check(const ModelSet& m) {
  if (m.phones.empty() || m.phones.size() > 250) throw std::invalid_argument("between 1 and 250 phones");
  if (m.tying) {
    checkTying(m);
  } else if (m.states.size() != kStatesPerUnit * (m.phones.size() + 1)) {
    throw std::invalid_argument("three states for the silence and for every phone");
  }
  for (const std::string& p : m.phones) {
    if (!isPhonemeSymbol(p) || p == kSilenceSymbol || p == kGarbageSymbol)
      throw std::invalid_argument("not a phone symbol: " + p);
  }
  for (const Gmm& g : m.states) {
    if (g.components.empty() || g.dimension() != m.featureLength)
      throw std::invalid_argument("a state without a mixture of the feature length");
  }
  if (m.garbage.components.empty() || m.garbage.dimension() != m.featureLength || m.garbage.components.size() > 32)
    throw std::invalid_argument("the garbage model needs 1 to 32 components of the feature length");
  if (m.stateRepeats.size() > m.phones.size())
    throw std::invalid_argument("state repeats for more phones than there are");
  for (const auto& r : m.stateRepeats) {
    if (r.size() > kStatesPerUnit) throw std::invalid_argument("state repeats for more than three states");
    checkRepeats(r);
  }
  if (m.referenceLead > 0x3FFF) throw std::invalid_argument("a reference lead over 16383");
  // The recognizer compares the loop's total with the words' unsigned: a
  // negative cost that takes the total below 0 would make the loop lose
  // whatever it scored.
  if (m.loopEntryCost < 0) throw std::invalid_argument("a negative loop entry cost");
  if (!m.loopRepeats.empty()) {
    if (!m.phoneLoop || m.loopRepeats.size() != kStatesPerUnit)
      throw std::invalid_argument("the loop's repeats: three, with the phone loop");
    checkRepeats(m.loopRepeats);
  }
  if (loopHasOwnUnits(m) && unitCount(m) > 255) throw std::invalid_argument("more units than a byte numbers");
  if (!m.loopStates.empty()) {
    if (!m.phoneLoop || m.loopStates.size() != kStatesPerUnit * m.phones.size())
      throw std::invalid_argument("the loop's own states: three for every phone, with the phone loop");
    for (const Gmm& g : m.loopStates) {
      if (g.components.empty() || g.dimension() != m.featureLength || g.components.size() > kMaxStateComponents)
        throw std::invalid_argument("a loop state needs 1 to 255 components of the feature length");
    }
  }
  if (m.reference && (m.reference->components.empty() || m.reference->dimension() != m.featureLength ||
                      m.reference->components.size() > kMaxStateComponents))
    throw std::invalid_argument("the reference state needs 1 to 255 components of the feature length");
}

std::string pronunciationText(const ModelSet& m, const std::vector<std::string>& symbols) {
  std::string text;
  for (const std::string& s : symbols) {
    unitOf(m, s);
    if (!text.empty()) text += ' ';
    text += s;
  }
  if (text.empty()) throw std::invalid_argument("an empty pronunciation");
  return text;
}

}  // namespace

std::string languageText(const Provenance& p) {
  std::string text = p.name + "; espeak-ng " + (p.espeakVersion.empty() ? "none" : p.espeakVersion) +
                     "; seed " + std::to_string(p.seed);
  if (text.size() >= 128) throw std::invalid_argument("language text over 127 bytes");
  return text;
}

bool isPhonemeSymbol(const std::string& name) {
  // A start and its modifiers, then any number of "&" joins of another
  // start and its modifiers (a diphthong or affricate as one symbol).
  bool expectStart = true;
  for (char c : name) {
    if (expectStart) {
      if (!startsSymbol(c)) return false;
      expectStart = false;
    } else if (c == '&') {
      expectStart = true;
    } else if (!isModifier(c)) {
      return false;
    }
  }
  return !expectStart && name.size() < 8;
}

uint16_t unitOf(const ModelSet& m, const std::string& symbol) {
  if (symbol == kSilenceSymbol) return 0;
  if (symbol == kGarbageSymbol) return uint16_t(m.phones.size() + 1);
  for (size_t p = 0; p < m.phones.size(); ++p) {
    if (m.phones[p] == symbol) return uint16_t(p + 1);
  }
  throw std::invalid_argument("no such phone: " + symbol);
}

namespace {

// The file's order of the model set's states: first those the scorer scores
// every frame (entries): the silence's, and with context-dependent states
// only the leaves that the phone loop walks (each phone on its own, at both
// word edges); then the garbage state and the further entries (the
// reference, its copy, the loop's own states); last the other leaves, which
// are no entry: the scorer scores them only when the search asks for them.
// Without context-dependent states every state is an entry, in order.
struct StateLayout {
  std::vector<uint32_t> eager, lazy;  // model-set states in file order
  std::vector<uint16_t> file;         // per model-set state, its file state
};

StateLayout layoutOf(const ModelSet& m) {
  StateLayout l;
  l.file.assign(m.states.size(), 0);
  std::vector<bool> eager(m.states.size(), !m.tying);
  for (uint32_t s = 0; s < kStatesPerUnit && s < eager.size(); ++s) eager[s] = true;
  if (m.tying && m.phoneLoop) {
    PhoneContext alone;
    alone.wordStart = alone.wordEnd = true;
    for (const auto& phone : m.tying->trees) {
      for (const auto& tree : phone) {
        if (!tree) continue;
        const uint16_t leaf = leafOf(*tree, alone, m.tying->questions);
        if (leaf < eager.size()) eager[leaf] = true;
      }
    }
  }
  for (uint32_t s = 0; s < m.states.size(); ++s) (eager[s] ? l.eager : l.lazy).push_back(s);
  const size_t entries = l.eager.size() + 1 + (m.reference ? 1 : 0) + (m.referenceLead ? 1 : 0) + m.loopStates.size();
  for (size_t i = 0; i < l.eager.size(); ++i) l.file[l.eager[i]] = uint16_t(i);
  for (size_t i = 0; i < l.lazy.size(); ++i) l.file[l.lazy[i]] = uint16_t(entries + i);
  return l;
}

// A copy of a tree with the file's state numbers at its leaves.
std::shared_ptr<fixtures::Tree> inFileOrder(const fixtures::Tree& t, const StateLayout& l) {
  if (t.question < 0) return fixtures::leaf(t.state < l.file.size() ? l.file[t.state] : t.state, t.repeat);
  return fixtures::ask(t.question, t.offset, inFileOrder(*t.yes, l), inFileOrder(*t.no, l));
}

}  // namespace

uint16_t fileState(const ModelSet& m, uint32_t state) {
  const StateLayout l = layoutOf(m);
  if (state >= l.file.size()) throw std::invalid_argument("no such model state");
  return l.file[state];
}

uint16_t garbageState(const ModelSet& m) { return uint16_t(m.tying ? layoutOf(m).eager.size() : m.states.size()); }
uint16_t referenceState(const ModelSet& m) { return uint16_t(garbageState(m) + (m.reference ? 1 : 0)); }
uint16_t boundaryReferenceState(const ModelSet& m) {
  return uint16_t(referenceState(m) + (m.referenceLead ? 1 : 0));
}
uint16_t firstLoopState(const ModelSet& m) { return uint16_t(boundaryReferenceState(m) + 1); }

fixtures::LangDataDesc assembleLanguageData(const ModelSet& m, const std::vector<VocabularyWord>& vocabulary,
                                            const Provenance& provenance) {
  check(m);
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock(languageText(provenance));
  d.rate = {{kSampleRate, m.frameShift}};
  d.frontEndOption = 0;
  d.garbageSwitch = 0;  // garbage model on
  d.scorerScale = {{kScorerOffset, 0}};

  const uint16_t garbageUnit = uint16_t(m.phones.size() + 1);
  std::vector<uint8_t> statesPerUnit(garbageUnit + 1, kStatesPerUnit);
  statesPerUnit.back() = 1;  // the garbage unit: the garbage state alone
  const uint16_t questions = m.tying ? uint16_t(m.tying->questions.count()) : 1;
  const StateLayout layout = layoutOf(m);
  d.units = fixtures::identityTying(statesPerUnit, questions, uint8_t(unitCount(m)));
  // Phone p's states repeat as its minimum duration says; the loop's own
  // units repeat as the loop's repeats say, or as the phones' they stand for.
  for (uint32_t p = 0; p < m.phones.size(); ++p) {
    for (uint32_t s = 0; s < kStatesPerUnit; ++s) {
      const uint8_t repeat = uint8_t(stateRepeat(m.stateRepeats, p, s));
      if (m.tying) d.units->trees[p + 1][s] = withRepeat(*inFileOrder(*m.tying->trees[p][s], layout), repeat);
      else d.units->trees[p + 1][s]->repeat = repeat;
    }
  }
  if (m.tying) {
    // A phone's row answers the classes it is in; the silence, the garbage
    // and the neutral unit (the pad beyond a word's edge) answer no to
    // every question, the word-edge questions included (the recognizer
    // answers those from the position at a word's edge).
    for (uint32_t p = 0; p < m.phones.size(); ++p) {
      for (uint16_t q = 0; q < m.tying->questions.members.size(); ++q)
        d.units->answers[p + 1][q] = m.tying->questions.members[q][p] ? 1 : 0;
    }
    d.units->trees[garbageUnit][0] = fixtures::leaf(garbageState(m));
  }
  for (uint32_t p = 0; loopHasOwnUnits(m) && p < m.phones.size(); ++p) {
    d.units->statesPerUnit.push_back(kStatesPerUnit);
    d.units->trees.emplace_back();
    for (uint32_t k = 0; k < kStatesPerUnit; ++k) {
      const uint16_t state = m.loopStates.empty() ? d.units->trees[p + 1][k]->state
                                                  : uint16_t(firstLoopState(m) + kStatesPerUnit * p + k);
      const uint32_t repeat = m.loopRepeats.empty() ? stateRepeat(m.stateRepeats, p, k) : m.loopRepeats[k];
      d.units->trees.back().push_back(fixtures::leaf(state, uint8_t(repeat)));
    }
  }
  d.units->unitCount = unitCount(m);

  std::vector<Gmm> extra;
  if (m.reference) extra.push_back(*m.reference);
  if (m.referenceLead) extra.push_back(m.reference ? *m.reference : m.garbage);
  extra.insert(extra.end(), m.loopStates.begin(), m.loopStates.end());
  std::vector<Gmm> eager, lazy;
  for (uint32_t s : layout.eager) eager.push_back(m.states[s]);
  for (uint32_t s : layout.lazy) lazy.push_back(m.states[s]);
  d.acoustic = scorerInventory(eager, m.garbage, m.featureLength, m.modelKind, extra, lazy);
  d.acoustic->activation[0] = d.acoustic->activation[1] = m.wordPenalty;
  // Every confidence weighs a path against the reference: the garbage
  // model, the model of speech in general, or a state of its own. The
  // utterance confidence scores the frames next to the path's first and
  // last elements with word 9's state in their place: with a lead, a copy
  // of the reference that pays it, as those elements do.
  const uint16_t reference = referenceState(m);
  d.acoustic->words[7] = d.acoustic->words[8] = reference;
  d.acoustic->words[9] = boundaryReferenceState(m);
  for (size_t e = 0; e < d.acoustic->entryFlags.size(); ++e) {
    if (e != reference) d.acoustic->entryFlags[e] = uint16_t(m.referenceLead << 2);
  }

  d.phonemeNames.push_back(kSilenceSymbol);
  d.phonemeNames.insert(d.phonemeNames.end(), m.phones.begin(), m.phones.end());
  d.phonemeNames.push_back(kGarbageSymbol);
  d.replacements = {{kBoundaryPattern, std::string(" ") + kSilenceSymbol + " "},
                    {kGarbagePattern, std::string(" ") + kGarbageSymbol + " "}};
  d.replacementWidth = kReplacementWidth;
  d.languageCode = kLanguageCode;
  d.transcriptionKind = "Broad";

  for (const VocabularyWord& w : vocabulary) {
    std::vector<std::string> texts;
    for (const auto& p : w.prons) texts.push_back(pronunciationText(m, p));
    if (texts.empty()) throw std::invalid_argument("a word without a pronunciation: " + w.text);
    d.dictionary.push_back(
        fixtures::phonemeEntry(std::u16string(w.text.begin(), w.text.end()), texts, std::string(kLanguageCode)));
  }

  d.chunks.push_back({0x270, u16Bytes(0), {}});  // no skip transitions
  if (m.noiseOption) d.chunks.push_back(fixtures::noiseOptionChunk(*m.noiseOption));
  if (m.projection) d.chunks.push_back(fixtures::projectionChunk(*m.projection));
  if (m.priors) d.chunks.push_back(fixtures::priorsChunk(*m.priors));
  d.warp = m.warp;
  // The extra-event loop, without which a recognizer object refuses the
  // data: the garbage unit entered from and left to the silence's middle
  // state, or one chain per unit through the garbage state.
  fixtures::ExtraEventBlobDesc loop;
  loop.lists.emplace_back();
  for (uint16_t u = m.phoneLoop ? 0 : garbageUnit; u < unitCount(m); ++u) {
    // The loop's own phone chains when it has them.
    if (loopHasOwnUnits(m) && u >= 1 && u < garbageUnit) continue;
    loop.lists[0].push_back({u});
  }
  loop.boundaryState = m.phoneLoop ? garbageState(m) : 1;
  loop.entryCost = m.loopEntryCost;
  d.chunks.push_back({kExtraEventChunk, fixtures::writeExtraEventBlob(loop), {}});
  return d;
}

}  // namespace train
