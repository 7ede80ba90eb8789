#pragma once
// CSapiLexicon: the transcriber over the speech runtime's lexicon and a
// phone-set table. A word that carries its own pronunciation gets it
// converted; any other word of 1 to 128 characters is looked up in the
// user and application lexicons (the CE 5 edition looks up words of any
// length), and each pronunciation found is converted. The lexicon's
// generation at the last reset tells whether words changed since.
#include <cstdint>

#include "platform/sapi/sapi_lexicon.h"
#include "sapi/recognizer/transcription/phone_table.h"
#include "sapi/recognizer/transcription/word_transcriber.h"

class CSapiLexicon : public CWordTranscriber {
 public:
  static constexpr size_t kLongestLookedUpWord = 128;

  // Reads the table file (its result comes with Open).
  explicit CSapiLexicon(const char16_t* tablePath) : converter_(tablePath) {}
  ~CSapiLexicon() override;

  // Opens the table, then creates the runtime's lexicon and reads its generation.
  HRESULT Open() override;
  HRESULT Close() override;

  CPronunciationList* Transcribe(const SPWORDENTRY& word, HRESULT* result) override;
  bool HasChanged(HRESULT* result) override;
  HRESULT ResetGeneration() override;
  const SPWORDLIST* GetChanges(HRESULT* result) override;

 private:
  // A list over the runtime's pronunciations; null with E_FAIL when one does not convert.
  CPronunciationList* Converted(const SPPHONEID* const* pronunciations, uint32_t count, HRESULT* result);
  CPronunciationList* LookUp(const SPWORDENTRY& word, HRESULT* result);
  HRESULT QueryChanges(uint32_t* generation, SPWORDLIST* list);
  static bool Holds(const SPWORDLIST& list) { return list.pFirstWord != nullptr; }

  Sapi5PhoneIDToQXPlusConvertor converter_;
  ISpContainerLexicon* lexicon_ = nullptr;
  uint32_t resetGeneration_ = 0;
  SPWORDLIST changes_{};
  uint32_t queryGeneration_ = 0;
  bool outOfSync_ = false;
};
