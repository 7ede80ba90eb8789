/*
 * Turns a sentence text and its marker records into one ordered list that a voice font can walk. A
 * first pass over the markers collects the skipped stretches; a second walks the text and, before
 * each word or escape sequence, takes in the markers that have come due. Both passes rely on
 * markers standing in ascending outPos order.
 */
#include "platform/ttscore/sentence_plan.h"

#include <utility>

namespace ttscore {

namespace {

constexpr uint32_t kSkipSubtype = 32;

// The low half of the value is the subtype and the high half tells opening from closing:
// 0x00010020 opens a region, 0x00000020 closes it.
bool isSkip(const TtsegOutMarker& m) { return m.type == kTtsegMarkerSkip && (m.value & 0xFFFF) == kSkipSubtype; }
bool opensSkip(const TtsegOutMarker& m) { return (m.value >> 16) != 0; }

PlanItem itemOf(PlanItem::Kind kind) {
  PlanItem item;
  item.kind = kind;
  return item;
}

}  // namespace

// Words in the plan are views into text and markers are indexes into the list, so both must
// outlive the plan.
Plan planSentence(std::string_view text, const TtsegOutMarker* markers, uint32_t count) {
  Plan plan;
  plan.items.reserve(text.size() / 4 + count + 8);
  const uint32_t origin = count ? markers[0].outPos : 0;
  // The skipped regions, by position in the text: from an opening marker
  // to the next closing one (or the end); what lies at a closing marker's
  // position is heard again.
  std::vector<std::pair<size_t, size_t>> regions;
  for (uint32_t i = 0; i < count; ++i) {
    if (!isSkip(markers[i])) continue;
    const size_t at = markers[i].outPos - origin;
    if (opensSkip(markers[i])) {
      // An end of ~0 means the region is still open; a second opening inside it is ignored.
      if (regions.empty() || regions.back().second != ~size_t(0)) regions.emplace_back(at, ~size_t(0));
    } else if (!regions.empty() && regions.back().second == ~size_t(0)) {
      regions.back().second = at;
    }
  }
  auto skipped = [&](size_t at) {
    for (const auto& [from, to] : regions) {
      if (at >= from && at < to) return true;
    }
    return false;
  };
  uint32_t next = 0;
  // Takes the markers at or before a text position, in their order.
  auto markersUpTo = [&](size_t at) {
    for (; next < count && markers[next].outPos - origin <= at; ++next) {
      const TtsegOutMarker& m = markers[next];
      if (isSkip(m) || m.type == 0x8002 || skipped(m.outPos - origin)) continue;
      PlanItem item = itemOf(PlanItem::kMarker);
      item.marker = next;
      plan.items.push_back(item);
    }
  };
  bool emphasis = false;
  size_t pos = 0;
  while (pos < text.size()) {
    if (isBlank(text[pos])) {
      ++pos;
      continue;
    }
    markersUpTo(pos);
    if (text[pos] == kEsc) {
      const Sequence q = scanSequence(text, pos);
      PlanItem item = itemOf(PlanItem::kProsody);
      switch (q.kind) {
        case Sequence::kVolume:
        case Sequence::kRate:
        case Sequence::kPitch: {
          Prosody p;
          // Each prosody item carries the full state, so the latest is copied and one field
          // replaced: volume 80, then rate 60, gives an item with both.
          for (auto it = plan.items.rbegin(); it != plan.items.rend(); ++it) {
            if (it->kind == PlanItem::kProsody) {
              p = it->prosody;
              break;
            }
          }
          (q.kind == Sequence::kVolume ? p.volume : q.kind == Sequence::kRate ? p.rate : p.pitch) = q.number;
          item.prosody = p;
          plan.items.push_back(item);
          break;
        }
        case Sequence::kPause:
          if (!skipped(pos) && q.number > 0) {
            PlanItem pause = itemOf(PlanItem::kPause);
            pause.pause = q.number;
            plan.items.push_back(pause);
            plan.sounds = true;
          }
          break;
        case Sequence::kReadAs:
          item.kind = PlanItem::kSpell;
          item.spelling = q.argument == "spell";
          plan.items.push_back(item);
          break;
        case Sequence::kEmphasis:
          emphasis = true;
          break;
        default:
          break;  // engine phonemes and the rest: nothing a stand-in voice says
      }
      pos += q.length;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !isBlank(text[end]) && text[end] != kEsc) ++end;
    if (!skipped(pos)) {
      if (emphasis) plan.items.push_back(itemOf(PlanItem::kEmphasis));
      PlanItem word = itemOf(PlanItem::kWord);
      word.word = text.substr(pos, end - pos);
      plan.items.push_back(word);
      plan.sounds = true;
    }
    // A skipped word uses up the emphasis too, so it does not slip to the first word heard after
    // the region.
    emphasis = false;
    pos = end;
  }
  // Markers behind the last word, such as a final bookmark, have no word to bring them in.
  markersUpTo(~size_t(0) >> 1);
  return plan;
}

}  // namespace ttscore
