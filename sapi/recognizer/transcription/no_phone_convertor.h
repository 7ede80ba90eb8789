#pragma once
// CNoPhoneConvertor: the transcriber of a language without phone-set
// table. It has pronunciations for no word and never sees the lexicon
// change.
#include "sapi/recognizer/transcription/word_transcriber.h"

class CNoPhoneConvertor : public CWordTranscriber {
 public:
  CPronunciationList* Transcribe(const SPWORDENTRY&, HRESULT*) override { return nullptr; }
  bool HasChanged(HRESULT*) override { return false; }
  HRESULT ResetGeneration() override { return S_OK; }
  const SPWORDLIST* GetChanges(HRESULT* result) override {
    *result = E_FAIL;
    return nullptr;
  }
};
