#pragma once
// The check of an object-state block handed to a decorated object (the
// recognizer's SetStateBlock, the Spa and Usw objects' method 3) before the
// call is passed on: the block must be readable over its size, a binary
// block of the object-state type in a version this library reads, whose
// language-name entries (chunk 0xDDDD, entry 16) name the object's
// language. A block of another type is answered 1, not a failure, and
// reaches nothing. Null data with a size of 0 (the empty state) is passed
// on unchecked.
#include <cstdint>

#include "recognizer/framework/binblock.h"
#include "runtime/qx_types.h"

namespace apideco {

struct StateBlockWords {
  QxResult invalid;        // null data with a size, or (strict) data with size 0
  QxResult incompatible;   // a version this library does not read
  QxResult unreadable;     // the name chunk cannot be read, or (nameRequired) no name to compare
  QxResult otherLanguage;  // an entry 16 names another language
  bool strict;             // data with a size of 0 is invalid too
  bool nameRequired;       // the object must name its language
};

// `language` answers the object's language name (asked only when the block
// carries names); `call` passes the block on. The inner failure is
// answered, else the result of closing the block reader.
template <class Language, class Call>
QxResult checkStateBlock(const void* data, uint32_t size, const StateBlockWords& words, Language language, Call call);

// The non-template part: 0 when the call may go on, 1 for a block of
// another type, else the failure; *reader is open when the answer is 0
// or 1 and the data was not null.
QxResult openStateBlock(const void* data, uint32_t size, const StateBlockWords& words, BinBlockReader* reader,
                        bool* opened);
QxResult checkNames(const void* data, uint32_t size, const StateBlockWords& words, const char* language);

template <class Language, class Call>
QxResult checkStateBlock(const void* data, uint32_t size, const StateBlockWords& words, Language language,
                         Call call) {
  BinBlockReader reader;
  bool opened = false;
  QxResult r = openStateBlock(data, size, words, &reader, &opened);
  if (r == 0 && opened) r = checkNames(data, size, words, language());
  if (r == 0) r = call();
  if (!opened) return r;
  const QxResult closed = BinBlockReader_Term(&reader);
  return r != 0 ? r : closed;
}

}  // namespace apideco
