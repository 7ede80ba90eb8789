/*
 * Holds a converted rule's transition entries and their place in the word value table, and gives
 * up both together.
 */
#include "sapi/recognizer/grammar/sapi_rule.h"

#include "platform/plat_crt.h"

CSapiRule::CSapiRule(SPRULEHANDLE handle, sapi5::TransitionEntry* entries, uint32_t count, CEngineGrammar* grammar,
                     sapi5::WordValueTable* values, uint32_t firstValue)
    : handle_(handle), entries_(entries), count_(count), grammar_(grammar), values_(values), firstValue_(firstValue) {
  FormatRuleName(kRuleNameLetter, uint32_t(handle), name_);
}

CSapiRule::~CSapiRule() { Release(); }

// Runs from Close and again from the destructor; the cleared pointers make the second run do
// nothing.
void CSapiRule::Release() {
  if (values_) values_->remove(firstValue_);
  values_ = nullptr;
  plat::crtFree(entries_);
  entries_ = nullptr;
  count_ = 0;
}

HRESULT CSapiRule::Close() {
  Release();
  return CEngineObject::Close();
}
