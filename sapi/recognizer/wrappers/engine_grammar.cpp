#include "sapi/recognizer/wrappers/engine_grammar.h"

#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

HRESULT CEngineGrammar::DefineRule(const void* lexicon, const char16_t* name, const Sapi5GrammarDesc* description,
                                   uint32_t ruleFlags) {
  QxResult word = Table().DefineRule(Object(), lexicon, name, description, ruleFlags);
  if (EngineErrorNumber(word) == kWordWithoutPronunciation) word = 0;
  return HResultFromEngine(word);
}

HRESULT CEngineGrammar::ClearRule(const char16_t* name) {
  QxResult word = Table().ClearRule(Object(), name);
  if (EngineErrorNumber(word) == kRuleNotFound) word = 0;
  return HResultFromEngine(word);
}

CEngineGrammar::~CEngineGrammar() {
  if (grm_) srv::DeleteObject(Object());
}

HRESULT CEngineGrammar::Close() {
  const HRESULT hr = DeleteHeld(grm_, grm_ ? Object() : nullptr);
  return FAILED(hr) ? hr : CEngineObject::Close();
}
