#pragma once
// What reaches the log record sink while a test runs: the bytes, the
// destination words they came with, and a sink that refuses the n-th write.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recognizer/framework/log_record.h"

namespace fetest {

class LogCapture {
 public:
  LogCapture() {
    current() = this;
    logrec_SetWriter(&LogCapture::write);
  }
  ~LogCapture() {
    logrec_SetWriter(nullptr);
    current() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Reads the captured stream back: words, names.
  uint32_t word() {
    uint32_t v = 0xDEADBEEF;
    if (bytes.size() - read < 4) return v;
    std::memcpy(&v, bytes.data() + read, 4);
    read += 4;
    return v;
  }
  std::string name() {
    const uint32_t n = word();
    if (bytes.size() - read < n) return "<past the end>";
    std::string s(reinterpret_cast<const char*>(bytes.data() + read), n);
    read += n;
    return s;
  }
  bool atEnd() const { return read == bytes.size(); }

  std::vector<uint8_t> bytes;
  size_t read = 0;
  int writes = 0;
  int refuse = 0;  // the write that is refused (0 = none)
  uintptr_t writer = 0, target = 0;

 private:
  static LogCapture*& current() {
    static LogCapture* c = nullptr;
    return c;
  }
  static QxResult write(uintptr_t w, uintptr_t t, const void* data, uint32_t length) {
    LogCapture* c = current();
    c->writer = w;
    c->target = t;
    if (++c->writes == c->refuse) return 0x80002000;
    const auto* p = static_cast<const uint8_t*>(data);
    c->bytes.insert(c->bytes.end(), p, p + length);
    return 0;
  }
};

}  // namespace fetest
