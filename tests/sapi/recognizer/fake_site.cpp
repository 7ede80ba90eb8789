/*
 * Answers a parse without a runtime: it records the request, then either gives the failure the
 * test chose or builds a phrase with one element for each transition of the path.
 */
#include "tests/sapi/recognizer/fake_site.h"

#include "platform/sapi/host/phrase_builder.h"

namespace qtest {

HRESULT FakeSite::ParseFromTransitions(const SPPARSEINFO* parse, ISpPhraseBuilder** builder) {
  *builder = nullptr;
  RecordedParse r;
  r.info = *parse;
  // Copied because info.pPath still points to the caller's array, which need not outlive the call.
  r.path.assign(parse->pPath, parse->pPath + parse->cTransitions);
  parses.push_back(r);
  if (parseAnswer != S_OK) return parseAnswer;
  sapi::host::PhraseData phrase;
  phrase.position = parse->ullAudioStreamPosition;
  phrase.audioSize = parse->ulAudioSize;
  // The last decimal digit of the handle names the rule: handle 12 gives "rule2".
  phrase.rule.name = u"rule" + std::u16string(1, char16_t(u'0' + uint32_t(parse->hRule) % 10));
  phrase.rule.id = uint32_t(parse->hRule);
  phrase.rule.count = parse->cTransitions;
  for (uint32_t i = 0; i < parse->cTransitions; ++i) {
    sapi::host::PhraseElement e = sapi::host::PhraseElement::placed(parse->pPath[i].elem);
    e.display = e.lexical = u"w" + std::u16string(1, char16_t(u'0' + uint32_t(parse->pPath[i].hTransition) % 10));
    phrase.elements.push_back(e);
  }
  return sapi::host::PhraseBuilder::create(std::move(phrase), builder);
}

}  // namespace qtest
