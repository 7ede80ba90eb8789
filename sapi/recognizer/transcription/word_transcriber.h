#pragma once
// The word transcriber of a recognition machine: it gives the words of a
// rule the pronunciations the speech runtime knows for them (their own, or
// those of the runtime's user and application lexicons), converted into
// engine phoneme text, and tells when the runtime's lexicon changed so
// that grammar words can be transcribed again. CSapiLexicon does the work
// over a phone-set table; CNoPhoneConvertor, for languages without a
// table, leaves every word to the engine's own lexicon.
#include "platform/sapi/sapi_lexicon.h"
#include "platform/sapi/sapi_sr_engine.h"
#include "runtime/qx_edition.h"
#include "sapi/recognizer/transcription/pronunciation_list.h"

class CWordTranscriber : public virtual CEngineObject {
 public:
  // The word's pronunciations as a new open list the caller closes and
  // deletes, or null when the transcriber has none for it (then *result is
  // S_OK, a failure, or left as it was).
  virtual CPronunciationList* Transcribe(const SPWORDENTRY& word, HRESULT* result) = 0;
  // Whether the runtime's lexicon changed since the last reset.
  virtual bool HasChanged(HRESULT* result) = 0;
  virtual HRESULT ResetGeneration() = 0;
  // The changes held since the last reset, or null.
  virtual const SPWORDLIST* GetChanges(HRESULT* result) = 0;
};

// The transcriber's list for a word; a failure is written to the debug
// output with the word's texts (CE 6 edition).
CPronunciationList* WordTranscriptionFromSapi(CWordTranscriber* transcriber, const SPWORDENTRY& word,
                                              HRESULT* result);
