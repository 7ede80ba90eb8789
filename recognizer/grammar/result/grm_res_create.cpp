// Turning the engine's hypotheses into utterances: each recognised state
// sequence is walked back through the grammar context (path mode), or each
// recognised position read with its alternatives (letter mode).
#include <cstring>
#include <new>
#include <vector>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/context/grm_ctx_walk.h"
#include "recognizer/grammar/result/grm_res_free.h"
#include "recognizer/grammar/result/grm_result.h"
#include "runtime/qx_heap.h"

namespace {

// The item array grows this many items at a time in letter mode.
constexpr uint32_t kLetterItemStep = 10;

uint32_t shifted(uint32_t position, uint32_t offset) {
  return position == kGrmNoPosition ? kGrmNoPosition : position + offset;
}

const GrmWord* wordOf(const GrmNode* n) { return reinterpret_cast<const GrmWord*>(n->item); }

class UtteranceBuilder {
 public:
  UtteranceBuilder(GrmCtxHandle* c, uint32_t offset) : c_(c), heap_(grm::heapOf(c)), offset_(offset) {}

  // A new utterance over the hypothesis's own values, or null.
  GrmUtterance* start(const AsrHypothesis& h) {
    auto* u = static_cast<GrmUtterance*>(heap_Calloc(heap_, 1, sizeof(GrmUtterance)));
    if (!u) return nullptr;
    u->confidence = uint32_t(h.confidence);
    u->second = uint32_t(h.score);
    u->start = shifted(h.start, offset_);
    u->end = shifted(h.end, offset_);
    return u;
  }

  // The matched rule and its grammar name the utterance.
  static void name(GrmUtterance* u, const GrmItem* rule, const GrmHandle* grammar) {
    u->owner = grammar ? grammar->owner : nullptr;
    u->ruleId = rule && rule->kind == kGrmItemRule ? reinterpret_cast<const GrmRule*>(rule)->name : nullptr;
  }

  // Path mode: one item per path node, words taking the hypothesis items
  // of the states they consumed.
  QxResult fillPath(GrmUtterance* u, const AsrHypothesis& h, const std::vector<uint32_t>& states, GrmNode* const* path,
                    uint32_t pathCount) {
    if (pathCount == 0) return 0;
    u->items = static_cast<GrmResultItem*>(heap_Calloc(heap_, pathCount, sizeof(GrmResultItem)));
    if (!u->items) return grm::kResNoMemory;
    uint32_t next = 1;  // the first hypothesis item is the context's start state
    uint32_t current = 0;
    for (uint32_t p = 0; p < pathCount; ++p) {
      GrmNode* n = path[p];
      const AsrItem* src = nullptr;
      if (grm::isWordNode(n)) {
        // A word consumed the state at its place in the sequence; states
        // of words without text (not on the path) are passed over.
        while (next < states.size() && grm::stateNode(c_, states[next]) != n) ++next;
        if (next >= states.size()) break;
        src = &h.items[next++];
      }
      GrmResultItem* item = &u->items[u->itemCount];
      if (!(item->entries = static_cast<GrmResultEntry*>(heap_Calloc(heap_, 1, sizeof(GrmResultEntry)))))
        return grm::kResNoMemory;
      item->entryCount = 1;
      ++u->itemCount;
      if (!src) {
        item->start = item->end = current;
        item->tag = 1;
        item->entries[0] = GrmResultEntry{kGrmNoPosition, grm::itemName(n->item), 0, kGrmNoPosition, kGrmNoPosition};
        continue;
      }
      const AsrAlternative& best = src->alternatives[0];
      item->start = shifted(src->start, offset_);
      item->end = shifted(src->end, offset_);
      item->kind = (grm::nodeFlags(n) & kGrmNodeGarbage) ? kGrmResultGarbage : kGrmResultWord;
      item->entries[0] =
          GrmResultEntry{wordOf(n)->value, wordOf(n)->text, 0, uint32_t(best.confidence), uint32_t(best.score)};
      current = item->end;
    }
    return 0;
  }

  // Letter mode: every hypothesis item but the last gives an item with one
  // entry per alternative whose state is a word with text; an item without
  // any is dropped.
  QxResult fillLetters(GrmUtterance* u, const AsrHypothesis& h) {
    uint32_t capacity = 0;
    for (uint32_t i = 0; i + 1 < h.itemCount; ++i) {
      const AsrItem& src = h.items[i];
      uint32_t withText = 0;
      for (uint32_t a = 0; a < src.alternativeCount; ++a) withText += textNode(src.alternatives[a].word) ? 1 : 0;
      if (withText == 0) continue;
      if (u->itemCount == capacity) {
        capacity += kLetterItemStep;
        auto* grown = static_cast<GrmResultItem*>(heap_Realloc(heap_, u->items, capacity * sizeof(GrmResultItem)));
        if (!grown) return grm::kResNoMemory;
        u->items = grown;
      }
      GrmResultItem* item = &u->items[u->itemCount];
      std::memset(item, 0, sizeof *item);
      if (!(item->entries = static_cast<GrmResultEntry*>(heap_Calloc(heap_, withText, sizeof(GrmResultEntry)))))
        return grm::kResNoMemory;
      ++u->itemCount;
      item->start = shifted(src.start, offset_);
      item->end = shifted(src.end, offset_);
      for (uint32_t a = 0; a < src.alternativeCount; ++a) {
        const AsrAlternative& alt = src.alternatives[a];
        const GrmNode* n = textNode(alt.word);
        if (!n) continue;
        item->entries[item->entryCount++] =
            GrmResultEntry{wordOf(n)->value, wordOf(n)->text, 0, uint32_t(alt.confidence), uint32_t(alt.score)};
      }
    }
    return 0;
  }

 private:
  const GrmNode* textNode(uint32_t state) const {
    const GrmNode* n = grm::stateNode(c_, state);
    return n && grm::isWordNode(n) && grm::wideLength(wordOf(n)->text) != 0 ? n : nullptr;
  }

  GrmCtxHandle* c_;
  HeapHandle heap_;
  uint32_t offset_;
};

// The recognised states of the first `count` items; an item among them
// without alternatives names none, and the hypothesis gives no utterance.
bool firstStates(const AsrHypothesis& h, uint32_t count, std::vector<uint32_t>* states) {
  states->clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (h.items[i].alternativeCount == 0 || !h.items[i].alternatives) return false;
    states->push_back(h.items[i].alternatives[0].word);
  }
  return true;
}

class ResultBuilder {
 public:
  ResultBuilder(GrmResHandle* res, uint32_t maximum, uint32_t offset, bool letters)
      : res_(res), heap_(grm::heapOf(res->context)), maximum_(maximum), letters_(letters), utter_(res->context, offset) {}

  QxResult run() {
    const GrmResultRecord* record = res_->record;
    for (uint32_t i = 0; i < record->hypothesisCount; ++i) {
      if (maximum_ != 0 && res_->utteranceCount >= maximum_) break;
      GrmUtterance* u = nullptr;
      const QxResult r = one(record->hypotheses[i], &u);
      if (r != 0) return r;
      if (u && !accept(u)) return grm::kResNoMemory;
    }
    return 0;
  }

 private:
  // One hypothesis: *out receives the utterance it gives, or null.
  QxResult one(const AsrHypothesis& h, GrmUtterance** out) {
    // Letter mode reads the rule from the first two states only.
    if (h.itemCount < 2 || !h.items || !firstStates(h, letters_ ? 2 : h.itemCount, &states_)) return 0;
    if (!letters_)
      for (const auto& seen : accepted_)
        if (seen == states_) return 0;
    const uint32_t length = uint32_t(states_.size());
    GrmNode** path = nullptr;
    uint32_t pathCount = 0, found = 0;
    GrmItem* rule = nullptr;
    GrmHandle* grammar = nullptr;
    QxResult r = GrmCtxFindPath(res_->context, nullptr, states_.data(), length, &path, &pathCount, &found, &rule,
                                &grammar);
    if (r != 0 || !found) return r;
    GrmUtterance* u = utter_.start(h);
    if (!u) r = grm::kResNoMemory;
    if (r == 0) {
      UtteranceBuilder::name(u, rule, grammar);
      r = letters_ ? utter_.fillLetters(u, h) : utter_.fillPath(u, h, states_, path, pathCount);
    }
    heap_Free(heap_, path);
    if (r != 0) {
      grm::freeUtterance(heap_, u);
      return r;
    }
    *out = u;
    return 0;
  }

  bool accept(GrmUtterance* u) {
    auto* grown = static_cast<GrmUtterance**>(
        heap_Realloc(heap_, res_->utterances, (res_->utteranceCount + 1) * sizeof(GrmUtterance*)));
    if (!grown) {
      grm::freeUtterance(heap_, u);
      return false;
    }
    res_->utterances = grown;
    res_->utterances[res_->utteranceCount++] = u;
    if (!letters_) accepted_.push_back(states_);
    return true;
  }

  GrmResHandle* res_;
  HeapHandle heap_;
  uint32_t maximum_;
  bool letters_;
  UtteranceBuilder utter_;
  std::vector<uint32_t> states_;
  std::vector<std::vector<uint32_t>> accepted_;
};

}  // namespace

extern "C" QxResult GrmResCreate(GrmCtxHandle* context, uint32_t maximum, const GrmResultRecord* record,
                                 uint32_t timeOffset, uint32_t letterMode, GrmResHandle** result) {
  if (!context || !record || !result || (record->hypothesisCount != 0 && !record->hypotheses))
    return grm::kResNullPointer;
  auto* res = static_cast<GrmResHandle*>(heap_Calloc(grm::heapOf(context), 1, sizeof(GrmResHandle)));
  if (!res) return grm::kResNoMemory;
  res->context = context;
  res->record = record;
  const bool letters = letterMode != 0 || (context->grammarCount != 0 && context->grammars[0]->spelling != 0);
  QxResult r;
  try {
    r = ResultBuilder(res, maximum, timeOffset, letters).run();
  } catch (const std::bad_alloc&) {
    r = grm::kResNoMemory;
  }
  if (r != 0) {
    GrmResDestroy(&res);
    return r;
  }
  *result = res;
  return 0;
}
