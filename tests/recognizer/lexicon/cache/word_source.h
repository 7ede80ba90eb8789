#pragma once
// A source link for cache tests, fuzzing and seeds: it answers a text
// request with the word's characters as a phoneme string (a second one,
// prefixed "#", when the word contains '2'; `answerBytes` nonzero: that
// many bytes of 'x' instead) and counts how often it was asked.
#include <string>

#include "recognizer/lexicon/chain/lex_chain.h"
#include "tests/recognizer/lexicon/test_link_class.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

struct WordSource {
  LexChain chain;
  int calls;
  uint32_t answerBytes;
};

inline QxResult WordSource_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  auto* s = static_cast<WordSource*>(object);
  ++s->calls;
  std::string text;
  for (const char16_t* p = static_cast<const char16_t*>(request->data); *p; ++p) text.push_back(char(*p));
  if (s->answerBytes) text.assign(s->answerBytes, 'x');
  QxResult r = lex::queueCopy(queue, text.data(), uint32_t(text.size()), kTrecPhonemes, kTrecFromG2P);
  if (r == 0 && text.find('2') != std::string::npos) {
    const std::string second = "#" + text;
    r = lex::queueCopy(queue, second.data(), uint32_t(second.size()), kTrecPhonemes, kTrecFromG2P);
  }
  return r;
}

inline int WordSource_Accepts(void*, uint32_t kind) { return kind == kTrecText; }

inline TEST_LINK_CLASS(WordSource, WordSource_DoLookup, WordSource_Accepts);

inline QxResult WordSource_Con(WordSource* s) {
  QxResult r = LexChain_Con(s, qtest::objectHeap(), nullptr);
  TEST_INSTALL_LINK(s, WordSource, WordSource_DoLookup, WordSource_Accepts);
  s->calls = 0;
  s->answerBytes = 0;
  return r;
}

// Looks a word up through a link into the queue.
inline QxResult lookupWord(void* link, const std::u16string& word, void* queue) {
  TranscriptionRecord request;
  trec_Init(&request, const_cast<char16_t*>(word.c_str()), uint32_t((word.size() + 1) * 2), kTrecText,
            kTrecLexiconRequest, 0);
  return lex::lookup(link, &request, kLexAnyKind, queue);
}

}  // namespace qtest
