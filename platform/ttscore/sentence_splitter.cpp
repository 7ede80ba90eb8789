/*
 * Cuts one sentence at a time off the front of a growing buffer and rewrites it for the voice
 * font, with markers that tie its parts to both texts. The scan works on local copies of prosody
 * and spelling; if the buffer ends too early it returns an empty result and changes nothing, so
 * the caller can add text and call again with the same front. A finished text sentence stores that
 * state for the next one.
 */
#include "platform/ttscore/sentence_splitter.h"

#include <cstdio>

namespace ttscore {

namespace {

bool endsSentence(std::string_view word) {
  size_t n = word.size();
  while (n > 0 && (word[n - 1] == '"' || word[n - 1] == '\'' || word[n - 1] == ')' || word[n - 1] == ']')) --n;
  return n > 0 && (word[n - 1] == '.' || word[n - 1] == '!' || word[n - 1] == '?');
}

// The word must not be empty; cut has already ruled out a blank or an escape at its first byte.
bool endsPhrase(std::string_view word) {
  const char c = word.back();
  return c == ',' || c == ';' || c == ':';
}

void appendNumber(std::string& out, const char* name, uint32_t value) {
  char s[32];
  std::snprintf(s, sizeof s, "\x1b\\%s=%u\\", name, unsigned(value));
  out += s;
}

}  // namespace

void SentenceSplitter::reset() {
  prosody_ = Prosody{};
  spelling_ = false;
  cutAny_ = false;
  consumedBefore_ = 0;
}

Sentence SentenceSplitter::cut(std::string_view text, uint32_t base, bool atEnd) {
  Sentence s;
  Prosody prosody = prosody_;
  bool spelling = spelling_;
  // Each sentence starts from the prosody in force, so that a voice font
  // can speak it on its own.
  const Prosody normal;
  if (prosody.volume != normal.volume) appendNumber(s.text, "vol", prosody.volume);
  if (prosody.rate != normal.rate) appendNumber(s.text, "rate", prosody.rate);
  if (prosody.pitch != normal.pitch) appendNumber(s.text, "pitch", prosody.pitch);
  if (spelling) s.text += "\x1b\\tn=spell\\";
  // Keeps index 0 for the sentence record, whose position and lengths are filled in once the end
  // is known.
  s.markers.push_back(TtsegOutMarker{kTtsegMarkerSentence, 0, 0, 0, 0, 0});

  auto mark = [&](uint32_t type, size_t at, size_t length, uint32_t value) {
    // The type is tested as a bit of the mode: with 0xFFF9, type 512 passes.
    if ((markerMode_ & type) == 0 || s.markers.size() >= kMostMarkers) return;
    s.markers.push_back(
        TtsegOutMarker{type, base + uint32_t(at), uint32_t(length), uint32_t(s.text.size()), 0, value});
  };
  auto separate = [&] {
    if (!s.text.empty() && s.text.back() != ' ' && !s.text.ends_with("\x1b\"")) s.text += ' ';
  };

  size_t pos = 0;
  size_t contentStart = std::string_view::npos, contentEnd = 0;
  bool words = false, phraseStart = true, ended = false, content = false;
  auto touch = [&](size_t from, size_t to) {
    if (contentStart == std::string_view::npos) contentStart = from;
    contentEnd = to;
  };
  while (pos < text.size() && !ended) {
    const char c = text[pos];
    if (isBlank(c)) {
      size_t p = pos;
      int lines = 0;
      while (p < text.size() && isBlank(text[p])) lines += text[p++] == '\n';
      // The run of blanks may go on in the next read, where a second line feed would end the
      // sentence.
      if (p == text.size() && !atEnd && content) return Sentence{};
      pos = p;
      if (lines >= 2 && content) ended = true;
      continue;
    }
    if (c == kEsc) {
      Sequence q = scanSequence(text, pos);
      if (q.incomplete && !atEnd) return Sentence{};
      // Leaving before pos moves puts the switch at the front of the next cut.
      if ((q.kind == Sequence::kDocument || q.kind == Sequence::kVoice) && content) {
        ended = true;  // the switch takes effect for the text after it
        break;
      }
      switch (q.kind) {
        case Sequence::kDocument:
          // A sentence of its own, naming the document type.
          s.kind = Sentence::kDocumentSwitch;
          s.text.assign(q.argument);
          s.markers.assign(1, TtsegOutMarker{kTtsegMarkerSentence, base + uint32_t(pos), uint32_t(q.length), 0,
                                             uint32_t(q.argument.size()), kDocumentSwitchValue});
          s.pool.clear();
          s.consumed = pos + q.length;
          cutAny_ = true;
          return s;
        case Sequence::kVoice:
          // Added without mark, so neither the mode nor the limit drops it. The value is the
          // name's offset in the pool: after a three-letter name and its NUL, the next starts at
          // 4.
          s.markers.push_back(TtsegOutMarker{kMarkerVoiceSwitch, base + uint32_t(pos), uint32_t(q.length),
                                             uint32_t(s.text.size()), 0, uint32_t(s.pool.size())});
          s.pool.append(q.argument);
          s.pool += '\0';
          break;
        case Sequence::kBookmark:
          mark(kTtsegMarkerBookmark, pos, q.length, q.number);
          content = true;
          break;
        case Sequence::kVolume:
        case Sequence::kRate:
        case Sequence::kPitch:
        case Sequence::kPause:
        case Sequence::kReadAs:
        case Sequence::kEmphasis:
          if (q.kind == Sequence::kVolume) prosody.volume = q.number;
          if (q.kind == Sequence::kRate) prosody.rate = q.number;
          if (q.kind == Sequence::kPitch) prosody.pitch = q.number;
          if (q.kind == Sequence::kReadAs) spelling = q.argument == "spell";
          separate();
          s.text.append(text.substr(pos, q.length));
          // A pause counts as something to speak; a rate change does not, though its value is kept
          // for later sentences.
          content = content || q.kind == Sequence::kPause;
          break;
        case Sequence::kPhonemes:
          separate();
          mark(kTtsegMarkerWord, pos, q.length, 0);
          s.text.append(text.substr(pos, q.length));
          words = content = true;
          break;
        default:
          break;  // modes the stand-in does not read: dropped
      }
      touch(pos, pos + q.length);
      pos += q.length;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !isBlank(text[end]) && text[end] != kEsc) ++end;
    // A word touching the end of the buffer may be incomplete, and its last characters decide
    // whether the sentence ends.
    if (end == text.size() && !atEnd) return Sentence{};
    // The word is not yet taken, so it opens the next sentence.
    if (words && (s.text.size() > kLongestSentence || s.markers.size() >= kMostMarkers)) break;
    const std::string_view word = text.substr(pos, end - pos);
    // Marked before the separating blank is added: in "Yes, no." the second phrase is at 4 and its
    // word at 5.
    if (phraseStart) mark(kMarkerPhrase, pos, 0, 0);
    phraseStart = endsPhrase(word);
    separate();
    mark(kTtsegMarkerWord, pos, word.size(), 0);
    // If mark left the word out, the last record is of another type and must not get this length.
    if (s.markers.back().type == kTtsegMarkerWord) s.markers.back().outLen = uint32_t(word.size());
    s.text.append(word);
    words = content = true;
    touch(pos, end);
    pos = end;
    ended = endsSentence(word);
  }
  if (!ended && pos == text.size() && !atEnd) return Sentence{};

  prosody_ = prosody;
  spelling_ = spelling;
  s.consumed = pos;
  if (!content) {
    // Nothing to speak. A text of only blanks still gives one (empty)
    // sentence at its end, so that its sentence marker is passed on.
    consumedBefore_ += pos;
    // Three blanks as the whole text give an empty sentence with textLen 3; the next call finds
    // cutAny_ set and returns kNone with 0, which ends the text.
    if (!atEnd || cutAny_ || consumedBefore_ == 0) return Sentence{Sentence::kNone, {}, {}, {}, pos};
    s.text.clear();
    s.pool.clear();
    s.markers.resize(1);
    s.markers[0].textPos = 0;
    s.markers[0].textLen = uint32_t(consumedBefore_ < 0xFFFFFFFFu ? consumedBefore_ : 0xFFFFFFFFu);
  } else {
    // Spans the first to the last byte used, without outer blanks: with base 10, two blanks and
    // then "Hi." give textPos 12 and textLen 3.
    s.markers[0].textPos = base + uint32_t(contentStart);
    s.markers[0].textLen = uint32_t(contentEnd - contentStart);
  }
  s.markers[0].outLen = uint32_t(s.text.size());
  s.kind = Sentence::kText;
  cutAny_ = true;
  return s;
}

}  // namespace ttscore
