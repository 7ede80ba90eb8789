#pragma once
// What SAPI grammars and the conversion of their rules need of the
// recognition machine that holds them: engine grammars made over its
// lexicon, the speech runtime's site (the rule graphs and word texts), the
// word transcriber, and the machine's word values, which name every
// transition of every converted rule.
#include "platform/sapi/sapi_sr_engine.h"
#include "recognizer/api/parser/sapi5_word_values.h"
#include "sapi/recognizer/transcription/word_transcriber.h"
#include "sapi/recognizer/wrappers/engine_grammar.h"

class SapiGrammarHost {
 public:
  // A new open engine grammar for a SAPI grammar of the language.
  virtual HRESULT CreateEngineGrammar(LANGID language, CEngineGrammar** grammar) = 0;
  virtual ISpSREngineSite* Site() = 0;
  virtual CWordTranscriber* Transcriber() = 0;
  virtual sapi5::WordValueTable& WordValues() = 0;

 protected:
  ~SapiGrammarHost() = default;
};
