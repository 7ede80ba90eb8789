/*
 * Ties the life of an engine grammar to its SAPI grammar record: Open obtains it from the host,
 * and Close disposes of it.
 */
#include "sapi/recognizer/grammar/sapi_grammar.h"

CSapiGrammar::~CSapiGrammar() { delete engineGrammar_; }

HRESULT CSapiGrammar::Open() {
  CEngineObject::Open();
  CEngineGrammar* grammar = nullptr;
  const HRESULT hr = host_->CreateEngineGrammar(language_, &grammar);
  if (FAILED(hr)) {
    CloseAndDelete(grammar);
    return hr;
  }
  engineGrammar_ = grammar;
  return hr;
}

HRESULT CSapiGrammar::Close() {
  const HRESULT hr = CloseAndDelete(engineGrammar_);
  // Cleared so that the destructor does not delete it again.
  engineGrammar_ = nullptr;
  CEngineObject::Close();
  return hr;
}
