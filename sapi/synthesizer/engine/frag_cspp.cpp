// Customer pre-processing tags: "<QOLM CSPP="db">" opens a block handed to
// the pre-processing database db, "<QOLM CSPP_MSG="m">" a block whose text
// carries the message m, and a tag containing "/QOLM" closes a block.
#include <cstring>

#include "sapi/synthesizer/engine/frag_converter.h"
#include "sapi/synthesizer/engine/frag_text.h"

namespace tts {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kMaxName = 255;

// The first occurrence of `what` in t[from, n), or kNone.
uint32_t find(const char16_t* t, uint32_t n, uint32_t from, const char16_t* what) {
  const uint32_t w = uint32_t(CWHeapStr::lengthOf(what));
  for (uint32_t i = from; i + w <= n; ++i) {
    if (std::memcmp(t + i, what, w * sizeof(char16_t)) == 0) return i;
  }
  return kNone;
}

uint32_t findChar(const char16_t* t, uint32_t n, uint32_t from, char16_t c) {
  for (uint32_t i = from; i < n; ++i) {
    if (t[i] == c) return i;
  }
  return kNone;
}

// Characters [from, to) (at most 255) as the target's text.
void copyName(const char16_t* t, uint32_t from, uint32_t to, CWHeapStr* target) {
  target->Set(nullptr);
  for (uint32_t i = from; i < to && i - from < kMaxName; ++i) target->AppendChar(safeUnit(t[i]));
}

}  // namespace

void CTtsFragConverter::appendCsppStart(const char16_t* database, CWHeapStr* working) {
  working->Append(u"\x1b%cspp <");
  working->Append(database);
  working->Append(u"> ");
}

void CTtsFragConverter::customerTag(const char16_t* t, uint32_t n, CWHeapStr* working) {
  const uint32_t db = find(t, n, 0, u"CSPP=");
  const uint32_t msg = find(t, n, 0, u"CSPP_MSG");
  if (db != kNone) {
    const uint32_t open = findChar(t, n, db, u'"');
    if (open == kNone) return;
    const uint32_t close = findChar(t, n, open + 1, u'"');
    copyName(t, open + 1, close == kNone ? open + 1 : close, &csppDatabase_);
    appendCsppStart(csppDatabase_.c_str(), working);
    textMode_ = false;
    ++csppDepth_;
    csppState_ = 1;
    ++csppCount_;
    if (msg == kNone) return;
  } else if (msg == kNone) {
    if (find(t, n, 0, u"/QOLM") == kNone) return;
    const int depth = csppDepth_--;
    if (depth == 1) {
      if (csppCount_ == 1) working->Append(u"\x1b" u"e ");
      csppState_ = 0;
      csppCount_ = 0;
    } else {
      working->Append(u"\x1b" u"e ");
    }
    return;
  }
  // The message: between the quotes that follow "CSPP_MSG", double ones
  // unless a "<QOLM" comes first.
  const uint32_t tag = find(t, n, msg, u"<QOLM");
  uint32_t quote = findChar(t, n, msg, u'"');
  if (quote == kNone || (tag != kNone && tag < quote)) quote = findChar(t, n, msg, u'\'');
  csppMessage_.Set(nullptr);
  if (quote != kNone && (tag == kNone || tag > quote)) {
    uint32_t end = findChar(t, n, quote + 1, u'"');
    const uint32_t nextTag = find(t, n, quote + 1, u"<QOLM");
    if (end == kNone || (nextTag != kNone && nextTag < end)) end = findChar(t, n, quote + 1, u'\'');
    copyName(t, quote + 1, end == kNone ? n : end, &csppMessage_);
  }
  if (csppState_ != 1 && csppDepth_ == 0) {
    appendCsppStart(defaultDatabase_.c_str(), working);
    textMode_ = false;
  }
  ++csppCount_;
  ++csppDepth_;
  csppState_ = 2;
}

}  // namespace tts
