/*
 * Turns a linked list of SAPI text fragments into one string of engine text, with escape sequences
 * for volume, rate, pitch, phonemes and bookmarks. The constructor runs the whole conversion: each
 * fragment is appended to a wide working string, which xlit_ then converts into the bytes of
 * engineText_. Along the way tracking_ notes which source offset the appended text came from, so
 * that MapPosition can lead an engine byte position back to the source. Volume, rate, pitch and
 * text mode carry over from one fragment to the next, so fragments must be converted in list
 * order.
 */
#include "sapi/synthesizer/engine/frag_converter.h"

#include <algorithm>
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "sapi/synthesizer/engine/frag_text.h"

namespace tts {

namespace {

constexpr size_t kPronunciationBytes = 2020;

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The end of the word starting at i: its leading blanks, its run of
// non-blank characters and its trailing blanks.
uint32_t wordEnd(const char16_t* t, uint32_t n, uint32_t i) {
  while (i < n && blank(t[i])) ++i;
  while (i < n && !blank(t[i])) ++i;
  while (i < n && blank(t[i])) ++i;
  // Trailing blanks belong to the word, so repeated calls cover the text without holes: in " ab
  // cd" a call from 0 returns 4 and a call from 4 returns 6. The result is past i whenever i < n,
  // which ends the callers' loops.
  return i;
}

}  // namespace

CTtsFragConverter::CTtsFragConverter(const ConverterSetup& s)
    : heap_(s.heap),
      engineText_(s.heap, 1000),
      tracking_(s.heap),
      bookmarks_(s.heap),
      langId_(languageIdOf(s.languageCode)),
      table_(s.table),
      sapiRate_(s.sapiRate),
      sapiVolume_(s.sapiVolume),
      maxVolume_(s.maxVolume),
      csppMessage_(s.heap),
      csppDatabase_(s.heap),
      defaultDatabase_(s.heap),
      list_(s.fragments),
      lexicon_(s.lexicon) {
  if (s.csppDatabase && s.csppDatabase[0]) {
    defaultDatabase_.Set(s.csppDatabase);
    databaseGiven_ = true;
  }
  // This reference is held for the converter's lifetime and given back in the destructor.
  if (lexicon_) lexicon_->AddRef();
  pronunciation_ = static_cast<char16_t*>(heap_Calloc(heap_, kPronunciationBytes, 1));
  // xlit_ must be open before the fragments are converted, since ConvertFragments produces no
  // engine text while it is not ready.
  xlit_.Open(s.broker, s.heap, s.instance, s.languageCode);
  ConvertFragments(s.fragments);
}

CTtsFragConverter::~CTtsFragConverter() {
  engineText_.Free();
  xlit_.Close();
  if (pronunciation_) heap_Free(heap_, pronunciation_);
  if (lexicon_) lexicon_->Release();
}

// Works in two stages, fragments to wide text and wide text to bytes. A fragment that fails does
// not stop those after it, and an empty result returns 0 with engineText_ untouched.
QxResult CTtsFragConverter::ConvertFragments(const SPVTEXTFRAG* fragments) {
  csppState_ = csppDepth_ = csppCount_ = 0;
  csppMessage_.Reserve(256);
  CWHeapStr working(heap_, 1024);
  const SPVTEXTFRAG* last = nullptr;
  for (const SPVTEXTFRAG* f = fragments; f; f = f->pNext) {
    ConvertFragment(f, &working);
    last = f;
  }
  csppMessage_.Clear();
  if (last) {
    lastFragment_ = last;
    lastLength_ = last->ulTextLen;
  }
  const uint32_t chars = uint32_t(working.Length());
  if (chars == 0 || !xlit_.ready()) return 0;
  // Two bytes for each character and one for the terminator: 10 characters get 21 bytes.
  const uint32_t bytes = 2 * chars + 1;
  auto* out = static_cast<uint8_t*>(heap_Calloc(heap_, bytes, 1));
  if (!out) return qx::result(0x8000200A);
  xlit_.Convert(working.c_str(), chars, out, bytes);
  out[bytes - 1] = 0;
  engineText_.Append(reinterpret_cast<const char*>(out));
  heap_Free(heap_, out);
  return 0;
}

// Written once and then remembered in textMode_. speakText clears the flag when it opens a cspp
// section, so the next control sequence writes the switch again.
void CTtsFragConverter::textModeSwitch(CWHeapStr* working) {
  if (textMode_) return;
  working->Append(u" \x1b%text");
  textMode_ = true;
}

void CTtsFragConverter::emit(const CWHeapStr& scratch, CWHeapStr* working) {
  textModeSwitch(working);
  working->Append(scratch.c_str());
}

// Writes only the settings that differ from the previous fragment's; the first fragment of the
// list writes volume, rate and pitch in any case.
void CTtsFragConverter::prelude(const SPVTEXTFRAG* f, CWHeapStr* working) {
  const SPVSTATE& st = f->State;
  if (st.eAction != SPVA_ParseUnknownTag && csppState_ != 2) textModeSwitch(working);
  AppendSayAs(st.Context.pCategory, st.Context.pBefore, st.Context.pAfter, working, &sayAs_);
  const bool first = f == list_;
  CWHeapStr scratch(heap_);
  const int32_t volume = int32_t(st.Volume);
  if (first || volume != lastVolume_) {
    // On the first fragment a volume of 100 stands for the configured one: with sapiVolume_ 60 and
    // maxVolume_ 80, 100 gives 60 but 90 gives 80. lastVolume_ keeps the fragment's own 100, so a
    // second fragment at 100 writes nothing and 60 stays in force.
    const int32_t v = first && volume == 100 ? std::min<int32_t>(sapiVolume_, maxVolume_)
                                             : std::min<int32_t>(volume, maxVolume_);
    AppendVolume(v, &scratch);
    emit(scratch, working);
  }
  lastVolume_ = volume;
  if (first || st.RateAdj != lastRate_) {
    AppendRate(first && st.RateAdj == 0 ? sapiRate_ : st.RateAdj, &scratch);
    emit(scratch, working);
  }
  lastRate_ = st.RateAdj;
  if (first || st.PitchAdj.MiddleAdj != lastPitch_) {
    AppendPitch(st.PitchAdj.MiddleAdj, &scratch);
    emit(scratch, working);
  }
  lastPitch_ = st.PitchAdj.MiddleAdj;
  if (csppState_ == 0) working->AppendChar(u' ');
}

// Text from the application passes through safeUnit, while the converter's own escape sequences
// are appended directly. One unit goes in for each unit of text, which keeps the lengths given to
// tracking_ right.
void CTtsFragConverter::appendApplicationText(const char16_t* text, uint32_t n, CWHeapStr* working) {
  if (!working->Reserve(working->Length() + n + 1)) return;
  for (uint32_t i = 0; i < n; ++i) working->AppendChar(safeUnit(text[i]));
}

// A known part of speech is handled word by word and takes precedence over emphasis, which also
// goes word by word; other text is appended in one piece.
void CTtsFragConverter::speakText(const SPVTEXTFRAG* f, CWHeapStr* working) {
  const SPVSTATE& st = f->State;
  const char16_t* t = f->pTextStart;
  const uint32_t n = t ? f->ulTextLen : 0;
  if (st.ePartOfSpeech != SPPS_Unknown) {
    uint32_t o = f->ulTextSrcOffset;
    for (uint32_t i = 0; i < n;) {
      const uint32_t end = wordEnd(t, n, i);
      uint32_t length = 0;
      const char16_t* pron = PronunciationByPartOfSpeech(st.ePartOfSpeech, t + i, end - i, &length);
      // Taken before anything is appended, so the gap starts where the word does. Its length is
      // that of the text written: a 5-character word replaced by a 12-character pronunciation is
      // recorded with 12.
      const uint32_t at = uint32_t(working->Length());
      if (length) {
        tracking_.AddGap(o, at, length);
        working->Append(pron, length);
      } else {
        tracking_.AddGap(o, at, end - i);
        appendApplicationText(t + i, end - i, working);
      }
      o += end - i;
      i = end;
    }
  } else if (st.EmphAdj == 1) {
    uint32_t o = f->ulTextSrcOffset;
    for (uint32_t i = 0; i < n;) {
      const uint32_t end = wordEnd(t, n, i);
      // The mark goes in before the gap is recorded, so the tracked position is that of the word
      // itself.
      working->Append(u"\x1b\"");
      tracking_.AddGap(o, uint32_t(working->Length()), end - i);
      appendApplicationText(t + i, end - i, working);
      o += end - i;
      i = end;
    }
  } else {
    tracking_.AddGap(f->ulTextSrcOffset, uint32_t(working->Length()), n);
    if (textMode_ && csppState_ == 2) {
      appendCsppStart(defaultDatabase_.c_str(), working);
      textMode_ = false;
    }
    appendApplicationText(t, n, working);
    // The message follows the text it belongs to and is cleared at once, so the next fragment does
    // not repeat it.
    if (csppState_ == 2 && csppMessage_.Length() > 0) {
      working->Append(u"::");
      working->Append(csppMessage_.c_str());
      csppMessage_.Clear();
    }
  }
}

QxResult CTtsFragConverter::ConvertFragment(const SPVTEXTFRAG* f, CWHeapStr* working) {
  const SPVACTIONS a = f->State.eAction;
  // The unsigned comparison also turns away negative action values.
  if (uint32_t(a) > 6) return 0;
  if (a == SPVA_Speak || a == SPVA_Pronounce || a == SPVA_SpellOut || a == SPVA_ParseUnknownTag) prelude(f, working);
  switch (a) {
    case SPVA_Speak:
    case SPVA_SpellOut:
      if (a == SPVA_SpellOut) working->Append(u"\x1b\\tn=spell\\");
      speakText(f, working);
      if (a == SPVA_SpellOut) working->Append(u"\x1b\\tn=normal\\");
      break;
    case SPVA_Silence: {
      CWHeapStr scratch(heap_);
      AppendPause(f->State.SilenceMSecs, &scratch);
      emit(scratch, working);
      // The literal is split because a hex escape takes every hex digit that follows: in one
      // piece, the e would be read as part of the number.
      working->Append(u"\x1b" u"e ");
      break;
    }
    case SPVA_Pronounce: {
      if (!table_) break;
      char* phonemes = nullptr;
      uint32_t size = 0;
      int kind = 0;
      if (const QxResult r = ConvertPhonemes(heap_, table_, f->State.pPhoneIds, &phonemes, &size, &kind); r != 0)
        return r;
      CWHeapStr wide(heap_);
      wide.AppendNarrow(phonemes);
      heap_Free(heap_, phonemes);
      // Without any phonemes the pair of marks is left out too.
      if (wide.Length()) {
        working->Append(u"\x1b/+");
        appendApplicationText(wide.c_str(), uint32_t(wide.Length()), working);
        working->Append(u"\x1b/+");
      }
      tracking_.AddGap(f->ulTextSrcOffset, uint32_t(working->Length()), f->ulTextLen);
      break;
    }
    case SPVA_Bookmark: {
      CWHeapStr name(heap_, f->pTextStart, f->pTextStart ? f->ulTextLen : 0);
      bookmarks_.Add(name);
      working->Append(u"\x1b\\Mrk=");
      // The engine text carries only the number, counted after the name was added: the third
      // bookmark writes 3, and GetBookmark(3) returns its name.
      appendNumber(uint32_t(bookmarks_.Count()), working);
      working->AppendChar(u'\\');
      break;
    }
    case SPVA_Section: break;
    case SPVA_ParseUnknownTag:
      customerTag(f->pTextStart, f->pTextStart ? f->ulTextLen : 0, working);
      break;
  }
  return 0;
}

// With a null or too small buffer nothing is copied and *size keeps its value; the length needed
// comes from GetTextLength.
QxResult CTtsFragConverter::CopyText(char* buffer, uint32_t* size) const {
  const uint32_t n = GetTextLength();
  if (!buffer || *size < n) return qx::result(0x80002009);
  std::memcpy(buffer, engineText_.c_str(), n);
  *size = n;
  return 0;
}

// Goes back through both stages: xlit_ turns the byte position into an index in the wide text, and
// tracking_ turns that into a source offset.
QxResult CTtsFragConverter::MapPosition(uint32_t bytePosition, uint32_t* source) const {
  uint32_t index = 0;
  xlit_.FindPosition(bytePosition, &index);
  return tracking_.Map(index, source);
}

// Numbers start at 1, so 0 and numbers above the count give null; for n = 3 the iterator moves on
// twice.
const char16_t* CTtsFragConverter::GetBookmark(uint32_t n) const {
  if (n == 0 || bookmarks_.Count() < n) return nullptr;
  CCIterList<CWHeapStr> it(bookmarks_);
  for (uint32_t i = 1; i < n; ++i) it.Next();
  return it.Current()->c_str();
}

}  // namespace tts
