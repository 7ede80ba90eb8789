#pragma once
// The steps of voice-set validation. Each reads the pending container P
// (the change request) and the current container C (the values in force,
// from the resource record), writes what it decides into P in the
// request's mode, and reads it back from P before using it.
#include <cstddef>

#include "runtime/qx_broker.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

struct Validation {
  ResourceRecord* record;
  BrokerObject* broker;
  ParamContainer* pending;
  ParamContainer* current;
  int32_t mode;

  QxResult readP(const char* name, Text* out) const { return readText(pending, name, out); }
  QxResult readC(const char* name, Text* out) const { return readText(current, name, out); }
  // Stores into P and reads the stored value back into `out`.
  QxResult set(const char* name, const char* value, Text* out) const {
    QxResult r = storeText(pending, name, value, mode);
    return r != 0 ? r : readP(name, out);
  }
};

// A component table, released with the object.
class Table {
 public:
  Table(BrokerObject* broker, const char* pattern) : broker_(broker) {
    result_ = brk_ComponentTableQuery(broker, pattern, &head_);
  }
  ~Table() {
    if (head_) brk_ComponentTableRelease(broker_, head_);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  QxResult result() const { return result_; }
  ComponentNode* head() const { return head_; }

 private:
  BrokerObject* broker_;
  ComponentNode* head_ = nullptr;
  QxResult result_;
};

// Joins the parts into a lower-cased key; false when it does not fit.
bool composeKey(char* key, size_t size, std::initializer_list<const char*> parts);

}  // namespace ttseg

QxResult ttseg_CheckLanguage(ttseg::Validation& v, uint32_t* changed);
QxResult ttseg_CheckLangCode(ttseg::Validation& v, const char* code);
QxResult ttseg_CheckVoiceParams(ttseg::Validation& v, uint32_t* languageChanged, uint32_t* vfParamsChanged,
                                char* vfKey, size_t vfKeySize);
// Reduction kinds: 1 a reduced voice font, 2 a full one, 3 both.
QxResult ttseg_CheckVoice(ttseg::Validation& v, const char* voice, uint32_t* languageChanged, ttseg::Text* code,
                          uint32_t* kinds, long priorities[2]);
QxResult ttseg_CheckTypeOfDoc(ttseg::Validation& v, uint32_t languageChanged, uint32_t* changed, char* ppKey,
                              size_t ppKeySize);
QxResult ttseg_CheckMarkup(ttseg::Validation& v, char* markupKey, size_t markupKeySize);
QxResult ttseg_CheckCustomG2p(ttseg::Validation& v, ttseg::CustomG2pEntry* list, const TtsegParam* params,
                              uint16_t count, uint32_t* results);
