#pragma once
// The log object the logging library's StartLog hands out: a heap object
// (deleted through its class's Term and the heap in its word 1) whose one
// interface writes texts into the log file and notes which engine objects
// the caller traces. The interface table leads with its offset word; its
// sixth method writes a text, the two after it attach and detach an object.
#include <cstdint>
#include <cstdio>

#include "recognizer/ce5/framework/ooc_object.h"

typedef struct PaxelLogIface {
  uintptr_t offset;
  void* reserved[5];
  uint32_t (*Text)(void* log, const char16_t* text);
  uint32_t (*AttachObject)(void* log, void* object, uint32_t flag);
  uint32_t (*DetachObject)(void* log, void* object);
} PaxelLogIface;

// A log file that grows to a limit: lines beyond it are dropped.
typedef struct PaxelLogFile {
  std::FILE* file;
  uint32_t limit;
  uint32_t written;
} PaxelLogFile;

typedef struct PaxelLog {
  HeapObject heapObject;
  const PaxelLogIface* logIface;
  PaxelLogFile out;
} PaxelLog;

namespace paxellog {

// Opens the file (a device path) for appending; false when it cannot.
bool openFile(PaxelLogFile* out, const char16_t* fileName, uint32_t limit);
void closeFile(PaxelLogFile* out);
// One line into the file, within its limit.
void writeLine(PaxelLogFile* out, const char* text);

// A log object on `heap` writing to the file; null when the file cannot be
// opened or memory runs out. Its owner deletes it through its class.
PaxelLog* openLog(HeapHandle heap, const char16_t* fileName, uint32_t limit);

}  // namespace paxellog
