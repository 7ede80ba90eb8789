#pragma once
// What a speak call hands a voice: the application's text as a list of
// text fragments (sapi_tts_engine.h), from plain text or from the speech
// markup applications write:
//
//   Press <emph>one</emph> <silence msec="300"/> or say <spell>ABC</spell>.
//   <volume level="50"> <rate absspeed="-3"> quietly, slowly </rate> </volume>
//   <pron sym="h eh l ow">hello</pron> <bookmark mark="42 start"/>
//   <context id="number_digit">1234</context> <partofspeech part="noun">record</partofspeech>
//
// Tags (names in any case; values in double or single quotes):
//   volume level (0..100), rate absspeed or speed (-10..10, absolute or
//   added), pitch absmiddle or middle (-10..10), emph, spell, pron sym (the
//   phones of the voice's language, phone_set.h), context id before after,
//   partofspeech part (noun, verb, modifier, function, interjection,
//   unknown), lang langid (hexadecimal): they set the state of the text up
//   to their closing tag, or, written as an empty tag (<volume level="50"/>),
//   to the end of the enclosing one;
//   silence msec, bookmark mark: a fragment of their own;
//   p and s: a section fragment where a paragraph or sentence starts;
//   sapi: a wrapper without effect; voice: accepted, without effect (one
//   voice speaks the whole call);
//   any other tag (its closing tag too): an unknown-tag fragment whose text
//   is the whole tag as written, for the engine to read.
// Comments and processing instructions (<?xml ...?>) are passed over. Text
// holds the entities &amp; &lt; &gt; &quot; &apos; and character references;
// runs of blanks only are dropped.
//
// Fragments point into the application's text where it can be taken as it
// stands (pTextStart, with ulTextSrcOffset its offset), and into decoded
// copies the SpeakText keeps where entities stood (ulTextSrcOffset is then
// where the run starts in the application's text).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/sapi/sapi_tts_engine.h"

namespace sapi::host {

struct MarkupError;

class SpeakText {
 public:
  SpeakText() = default;
  SpeakText(const SpeakText&) = delete;
  SpeakText& operator=(const SpeakText&) = delete;

  const std::u16string& text() const { return text_; }
  // The first fragment (null when there is nothing to speak).
  const SPVTEXTFRAG* fragments() const { return fragments_.empty() ? nullptr : &fragments_.front(); }
  size_t count() const { return fragments_.size(); }
  const SPVTEXTFRAG& operator[](size_t i) const { return fragments_[i]; }

 private:
  friend class MarkupReader;
  friend std::unique_ptr<SpeakText> plainText(std::u16string text, LANGID language);
  friend std::unique_ptr<SpeakText> parseMarkup(std::u16string text, LANGID language, MarkupError* error);
  void add(const SPVSTATE& state, const char16_t* start, uint32_t length, uint32_t offset);

  std::u16string text_;
  std::deque<SPVTEXTFRAG> fragments_;    // linked in order; a deque keeps their addresses
  std::deque<std::u16string> strings_;   // decoded texts, say-as contexts
  std::deque<std::vector<SPPHONEID>> phones_;
};

// The state of text that no tag changes.
SPVSTATE defaultVoiceState(LANGID language);

// Plain text: one speak fragment (none for empty text).
std::unique_ptr<SpeakText> plainText(std::u16string text, LANGID language);

struct MarkupError {
  int line = 0, column = 0;  // from 1, in characters
  std::string message;
};

// Markup; null with the error for markup that is not well formed (a tag
// that does not end, a bad attribute or value, an unknown entity, a closing
// tag without its opening one).
std::unique_ptr<SpeakText> parseMarkup(std::u16string text, LANGID language, MarkupError* error);

}  // namespace sapi::host
