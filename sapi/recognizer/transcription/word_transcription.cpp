#include "platform/plat_debug.h"
#include "sapi/recognizer/transcription/word_transcriber.h"

CPronunciationList* WordTranscriptionFromSapi(CWordTranscriber* transcriber, const SPWORDENTRY& word,
                                              HRESULT* result) {
  CPronunciationList* list = transcriber->Transcribe(word, result);
  if (!qx::kCe5 && FAILED(*result)) {
    plat::debugPrintf(u"KestErr: Create Word Transcription (SAPI lexicon) failed for display: %.50s word: %.50s "
                      u"(err:0x%08x)\n",
                      word.pszDisplayText ? word.pszDisplayText : u"",
                      word.pszLexicalForm ? word.pszLexicalForm : u"", unsigned(*result));
  }
  return list;
}
