// Encoding of the log decorators' call-trace records.
#include "recognizer/framework/log_record.h"

#include <cstring>

namespace {

// One writer for the whole process; the writer and target words passed with each call are handed
// to it unchanged.
LogRecordWriter g_writer = nullptr;

// Hands pieces to the sink in order until one is refused.
class Pieces {
 public:
  Pieces(uintptr_t writer, uintptr_t target) : writer_(writer), target_(target) {}

  // Returns the object so that a record reads as one chain. After a refusal the remaining calls in
  // the chain do nothing, and result_ keeps the refusing word.
  Pieces& bytes(const void* data, uint32_t length) {
    // An empty piece has nothing to hand over.
    if (length > 0 && !refused()) result_ = logrec_WriteBytes(writer_, target_, data, length);
    return *this;
  }
  Pieces& word(uint32_t value) { return bytes(&value, sizeof value); }
  // A null name is written like an empty one, as the single word 0. The name "Load" gives the word
  // 4 and then four bytes.
  Pieces& name(const char* text) {
    const uint32_t length = text ? uint32_t(std::strlen(text)) : 0;
    return word(length).bytes(text, length);
  }
  // The length counts bytes, not units: u"ab" gives the words 1 and 4, then four bytes. Null text
  // gives 1 and 0, the same as an empty string.
  Pieces& wideBody(const char16_t* text) {
    uint32_t units = 0;
    if (text)
      while (text[units]) ++units;
    return word(1).word(units * 2).bytes(text, units * 2);
  }
  QxResult result() const { return result_; }

 private:
  // Only the top bit marks a refusal; a nonzero word without it lets the record continue.
  bool refused() const { return (result_ & 0x80000000u) != 0; }
  uintptr_t writer_, target_;
  QxResult result_ = 0;
};

// A null pointer changes the type word to kLogNull and drops the value, so a reader must look at
// the type before expecting another word.
QxResult valueOrNull(Pieces p, const char* name, uint32_t type, const uint32_t* value) {
  if (!value) return p.name(name).word(kLogNull).result();
  return p.name(name).word(type).word(*value).result();
}

// The pointer decides, not the size: a non-null pointer with size 0 keeps its type and writes
// length 0 with no bytes.
QxResult bytesOrNull(Pieces p, const char* name, uint32_t type, const void* bytes, uint32_t size) {
  if (!bytes) return p.name(name).word(kLogNull).result();
  return p.name(name).word(type).word(size).bytes(bytes, size).result();
}

}  // namespace

extern "C" {

QxResult logrec_WriteBytes(uintptr_t writer, uintptr_t target, const void* bytes, uint32_t length) {
  return g_writer ? g_writer(writer, target, bytes, length) : 0;
}

// Callers can pass the returned writer back in later to restore it.
LogRecordWriter logrec_SetWriter(LogRecordWriter writer) {
  LogRecordWriter previous = g_writer;
  g_writer = writer;
  return previous;
}

// The record kind comes before the name here, while parameter records put their type after the
// name. That position separates kLogCallBegin from kLogNoValue, which are both 0.
QxResult logrec_WriteCallBegin(uintptr_t w, uintptr_t t, const char* name, uint32_t method) {
  return Pieces(w, t).word(kLogCallBegin).name(name).word(method).result();
}

// The result word precedes the method number, so the method is last, as in the begin record.
QxResult logrec_WriteCallEnd(uintptr_t w, uintptr_t t, const char* name, QxResult result, uint32_t method) {
  return Pieces(w, t).word(kLogCallEnd).name(name).word(result).word(method).result();
}

QxResult logrec_WriteNoValue(uintptr_t w, uintptr_t t, const char* name) {
  return Pieces(w, t).name(name).word(kLogNoValue).result();
}

QxResult logrec_WriteNull(uintptr_t w, uintptr_t t, const char* name) {
  return Pieces(w, t).name(name).word(kLogNull).result();
}

QxResult logrec_WriteU32(uintptr_t w, uintptr_t t, const char* name, uint32_t value) {
  // The address of a parameter is never null, so this takes the value branch every time; only the
  // Ptr variants can write kLogNull.
  return valueOrNull(Pieces(w, t), name, kLogU32, &value);
}

QxResult logrec_WriteEnum(uintptr_t w, uintptr_t t, const char* name, uint32_t value) {
  return valueOrNull(Pieces(w, t), name, kLogEnum, &value);
}

QxResult logrec_WriteHandle(uintptr_t w, uintptr_t t, const char* name, const void* value) {
  // A null handle is written as kLogHandle with value 0, not as kLogNull, because the address of
  // this local is passed on. On a 64-bit host, 0x712345678 is logged as 0x12345678.
  const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(value));
  return valueOrNull(Pieces(w, t), name, kLogHandle, &low);
}

QxResult logrec_WriteBlob(uintptr_t w, uintptr_t t, const char* name, const void* bytes, uint32_t size) {
  return bytesOrNull(Pieces(w, t), name, kLogBlob, bytes, size);
}

// Produces the same bytes as logrec_WriteBlob, null case included.
QxResult logrec_WriteBlobOrNull(uintptr_t w, uintptr_t t, const char* name, const void* bytes, uint32_t size) {
  return bytesOrNull(Pieces(w, t), name, kLogBlob, bytes, size);
}

QxResult logrec_WriteBuffer(uintptr_t w, uintptr_t t, const char* name, const void* bytes, uint32_t size) {
  return bytesOrNull(Pieces(w, t), name, kLogBuffer, bytes, size);
}

QxResult logrec_WriteU32Ptr(uintptr_t w, uintptr_t t, const char* name, const uint32_t* value) {
  return valueOrNull(Pieces(w, t), name, kLogU32, value);
}

QxResult logrec_WriteEnumPtr(uintptr_t w, uintptr_t t, const char* name, const uint32_t* value) {
  return valueOrNull(Pieces(w, t), name, kLogEnum, value);
}

// Null text keeps the type kLogWideString with length 0; kLogNull is not used here.
QxResult logrec_WriteWideString(uintptr_t w, uintptr_t t, const char* name, const char16_t* text) {
  return Pieces(w, t).name(name).word(kLogWideString).wideBody(text).result();
}

// Writes neither name nor type, so the caller has to supply whatever identifies the text.
QxResult logrec_WriteWideBody(uintptr_t w, uintptr_t t, const char16_t* text) {
  return Pieces(w, t).wideBody(text).result();
}

// For u"ab" the words are 2, 1 and 4, followed by the four bytes.
QxResult logrec_WriteWideBody2(uintptr_t w, uintptr_t t, const char16_t* text) {
  return Pieces(w, t).word(2).wideBody(text).result();
}

QxResult logrec_WriteWord(uintptr_t w, uintptr_t t, const char* name, uint32_t value) {
  return valueOrNull(Pieces(w, t), name, kLogWord, &value);
}

// Both values follow a single type word with no length between, so a reader must know that this
// type carries two.
QxResult logrec_WriteWordPair(uintptr_t w, uintptr_t t, const char* name, uint32_t first, uint32_t second) {
  return Pieces(w, t).name(name).word(kLogWordPair).word(first).word(second).result();
}

}  // extern "C"
