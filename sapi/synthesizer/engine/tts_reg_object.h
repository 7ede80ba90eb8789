#pragma once
// A read-only registry key of the text-to-speech server: its values by
// name or index, as UTF-16 text.
#include <cstdint>
#include <string>

#include "platform/plat_registry.h"

namespace tts {

class CTtsRegObject {
 public:
  enum Root : uint32_t { kClassesRoot = 1, kCurrentUser = 2, kLocalMachine = 3, kUsers = 4 };

  CTtsRegObject(uint32_t root, const char16_t* subKey);
  virtual ~CTtsRegObject();
  CTtsRegObject(const CTtsRegObject&) = delete;
  CTtsRegObject& operator=(const CTtsRegObject&) = delete;

  bool isOpen() const { return open_; }
  // The text of the value named exactly `name`: 1 found, 0 not (also for a
  // value that is no string or whose data exceeds the buffer).
  virtual int GetValue(const char16_t* name, std::u16string* text);
  virtual int GetValue2(const char16_t* name, std::u16string* text) { return GetValue(name, text); }
  virtual int GetValueString(const char16_t* name, std::u16string* text) { return GetValue(name, text); }
  // The index-th value's name and text (80 characters each at most).
  virtual int EnumValue(uint32_t index, std::u16string* name, std::u16string* text);

 private:
  bool open_ = false;
  plat::RegKey key_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace tts
