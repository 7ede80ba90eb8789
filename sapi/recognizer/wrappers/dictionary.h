#pragma once
// CDictionary: a user dictionary of the recognizer library (its Dct
// interface) over the data file it was made from, which the dictionary
// object reads in place: the wrapper keeps the file's data as long as the
// dictionary lives.
#include "sapi/recognizer/wrappers/data_file.h"
#include "sapi/recognizer/wrappers/engine_object.h"

class CDictionary : public virtual CEngineObject {
 public:
  // Takes over the dictionary object and the data record.
  CDictionary(const void* dct, DataFileRecord* data) : dct_(dct), data_(data) {}
  ~CDictionary() override;

  // Deletes the dictionary object, then gives the data back; a failure of
  // the first leaves both for the destructor.
  HRESULT Close() override;

  const void* Dct() const { return dct_; }
  // The dictionary object itself (what a lexicon is given).
  void* Object() const;

 private:
  const void* dct_;
  DataFileRecord* data_;
};
