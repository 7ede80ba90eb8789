// The logging library's log object.
#include "recognizer/paxellog/log_object.h"

#include <cstring>
#include <string>

#include "platform/plat_path.h"
#include "runtime/qx_heap.h"

namespace {

// Appends text lines to a size-limited file on behalf of a heap object that callers drive through
// a function table. openLog opens the file first, then allocates the object and copies the file
// record into it. After that, text, attach and detach each build a narrow line and hand it to
// writeLine, which applies the limit. The class's Term entry closes the file, and one class
// descriptor serves all log objects.
PaxelLog* self(void* object) { return static_cast<PaxelLog*>(object); }

QxResult logTerm(void* object) {
  paxellog::closeFile(&self(object)->out);
  return 0;
}

// Each UTF-16 unit from 0x80 up becomes one "?", so a surrogate pair gives two. Null gives an
// empty string.
std::string narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
  return out;
}

uint32_t text(void* object, const char16_t* line) {
  paxellog::writeLine(&self(object)->out, narrow(line).c_str());
  return 0;
}

uint32_t attach(void* object, void* traced, uint32_t flag) {
  char line[64];
  std::snprintf(line, sizeof line, "attach %p %u", traced, flag);
  paxellog::writeLine(&self(object)->out, line);
  return 0;
}

uint32_t detach(void* object, void* traced) {
  char line[64];
  std::snprintf(line, sizeof line, "detach %p", traced);
  paxellog::writeLine(&self(object)->out, line);
  return 0;
}

ClassDescriptor g_class;
const PaxelLogIface kTable = {offsetof(PaxelLog, logIface), {}, text, attach, detach};

}  // namespace

namespace paxellog {

bool openFile(PaxelLogFile* out, const char16_t* fileName, uint32_t limit) {
  *out = {nullptr, limit, 0};
  // The record is already reset here, so after a failure its file is null and closeFile does
  // nothing.
  if (!fileName) return false;
  out->file = std::fopen(plat::hostPath(fileName).c_str(), "ab");
  return out->file != nullptr;
}

void closeFile(PaxelLogFile* out) {
  if (out->file) std::fclose(out->file);
  out->file = nullptr;
}

void writeLine(PaxelLogFile* out, const char* text) {
  if (!out->file) return;
  // The extra byte is the newline: with a limit of 10, "abcd" counts 5 and fits twice. A line is
  // written whole or dropped, and text already in the file before opening is not counted.
  const size_t bytes = std::strlen(text) + 1;
  if (out->written + bytes > out->limit) return;
  std::fputs(text, out->file);
  std::fputc('\n', out->file);
  std::fflush(out->file);
  out->written += uint32_t(bytes);
}

PaxelLog* openLog(HeapHandle heap, const char16_t* fileName, uint32_t limit) {
  PaxelLogFile out;
  if (!openFile(&out, fileName, limit)) return nullptr;
  auto* log = static_cast<PaxelLog*>(heap_Alloc(heap, sizeof(PaxelLog)));
  if (!log) {
    closeFile(&out);
    return nullptr;
  }
  // A zero instanceSize marks the shared descriptor as not yet filled in.
  if (g_class.instanceSize == 0) {
    g_class.instanceSize = sizeof(PaxelLog);
    std::strcpy(g_class.name, "PaxelLog");
    g_class.Term = logTerm;
  }
  log->heapObject = {&g_class, heap};
  log->logIface = &kTable;
  log->out = out;
  return log;
}

}  // namespace paxellog
