#pragma once
// Parameter values an application or the token set explicitly, kept so
// that they can be set again after every commit of the recognizer, which
// chooses its own values for them. One entry per id, in the order the ids
// were first set; a new value for an id replaces its old one.
#include <cstdint>

struct PendingParam {
  uint32_t id;
  int32_t value;
};

class PendingParams {
 public:
  PendingParams() = default;
  ~PendingParams() { delete[] entries_; }
  PendingParams(const PendingParams&) = delete;
  PendingParams& operator=(const PendingParams&) = delete;

  // Replaces the id's value or adds the id; false (nothing recorded) when
  // memory runs out or the count would not fit.
  bool Set(uint32_t id, int32_t value);
  // Forgets the id (nothing when it is not there).
  void Remove(uint32_t id);
  void Clear();

  const PendingParam* Entries() const { return entries_; }
  uint16_t Count() const { return count_; }
  // The value of the id, or false.
  bool Find(uint32_t id, int32_t* value) const;

 private:
  PendingParam* entries_ = nullptr;
  uint16_t count_ = 0;
};
