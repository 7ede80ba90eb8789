// The stand-in for the outside logging component of the text-to-speech core:
// a broker component (entry logging_GetInterface, version 0) and the same
// logger as a back-end library of logbe_ functions. Lines go to standard
// output, or to "<logger name>.log" in the configured directory as plain
// text or XML, up to the configured size. Every module is written; the
// enabled-module list is kept for those who ask for it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "sapi/synthesizer/logging/logfe.h"

namespace {

// One logger, disabled until enable is called. The lock covers switching on and off, changes of
// output and the writing of lines. The file is open only between an enable with a file output and
// the next disable, setOutput or objClose.
struct LogInstance {
  std::mutex lock;
  std::string name;
  bool enabled = false;
  uint32_t level = 1;
  uint32_t type = kLogOutputStdout;
  LogFileParams params{};
  std::vector<uint16_t> modules;
  FILE* file = nullptr;
  uint64_t written = 0;
};

int g_class;  // the class handle: the component keeps no class state

// The heap and lock arguments are ignored; the handle is just a non-null address.
QxResult classOpen(HeapHandle, CritsecClass, void** cls) {
  if (!cls) return 0x84B12006;
  *cls = &g_class;
  return 0;
}

// The handle points at a static, so there is nothing to free.
QxResult classClose(void*) { return 0; }

// The caller owns the instance until it passes it to objClose. A null name becomes "LOG", which
// also names the file.
QxResult objOpen(void*, const char* name, void** instance) {
  if (!instance) return 0x84B12006;
  auto* l = new LogInstance;
  l->name = name ? name : "LOG";
  *instance = l;
  return 0;
}

// Clearing the pointer makes a second call do nothing and lets enable open a file again.
void closeFile(LogInstance* l) {
  if (l->file) std::fclose(l->file);
  l->file = nullptr;
}

// Takes no lock, and the lock itself goes with the instance, so no other call may still be using
// it.
QxResult objClose(void* instance) {
  auto* l = static_cast<LogInstance*>(instance);
  closeFile(l);
  delete l;
  return 0;
}

// Closes the file as well; a later enable reopens it for appending, so earlier lines are kept.
QxResult disable(void* instance) {
  auto* l = static_cast<LogInstance*>(instance);
  std::lock_guard<std::mutex> guard(l->lock);
  l->enabled = false;
  closeFile(l);
  return 0;
}

QxResult enable(void* instance) {
  auto* l = static_cast<LogInstance*>(instance);
  std::lock_guard<std::mutex> guard(l->lock);
  // Standard output needs no file, and a repeated enable keeps the one already open.
  if (l->type != kLogOutputStdout && !l->file) {
    std::string path = l->params.directory;
    // Directory "logs" and name "LOG" give "logs\LOG.log"; an empty directory gives plain
    // "LOG.log".
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += l->name + ".log";
    l->file = plat::openStream(path.c_str(), "ab");
    // Returns before the flag is set, so a failed open does not enable the logger.
    if (!l->file) return 0x84B12005;
  }
  l->enabled = true;
  return 0;
}

QxResult setEnabledModules(void* instance, const uint16_t* modules, uint32_t count) {
  auto* l = static_cast<LogInstance*>(instance);
  // A null list counts as empty whatever the count says, and clears the stored one.
  l->modules.assign(modules, modules + (modules ? count : 0));
  return 0;
}

// A null array asks only for the count. With 3 modules stored and room for 2, nothing is copied,
// the count becomes 3 and the error is returned.
QxResult getEnabledModules(void* instance, uint16_t* modules, uint32_t* count) {
  auto* l = static_cast<LogInstance*>(instance);
  const uint32_t n = uint32_t(l->modules.size());
  if (modules && *count >= n) std::memcpy(modules, l->modules.data(), n * sizeof(uint16_t));
  // Worked out before the count is overwritten, since until then it holds the caller's capacity.
  const bool fits = !modules || *count >= n;
  *count = n;
  return fits ? 0 : 0x84B12009;
}

QxResult setLevel(void* instance, uint32_t level) {
  static_cast<LogInstance*>(instance)->level = level;
  return 0;
}

QxResult getLevel(void* instance, uint32_t* level) {
  *level = static_cast<LogInstance*>(instance)->level;
  return 0;
}

QxResult setOutput(void* instance, uint32_t type, const LogFileParams* params) {
  auto* l = static_cast<LogInstance*>(instance);
  // Both checks precede any change, so a rejected call leaves the current output as it was.
  if (type != kLogOutputStdout && type != kLogOutputPlain && type != kLogOutputXml) return 0x84B12007;
  if (type != kLogOutputStdout && !params) return 0x84B12006;
  std::lock_guard<std::mutex> guard(l->lock);
  // The old file belongs to the old settings. The new one is opened only by enable, so lines for a
  // file output are dropped until enable is called again.
  closeFile(l);
  l->type = type;
  l->params = params ? *params : LogFileParams{};
  // Ends the copied directory in any case, because enable reads it as a C string.
  l->params.directory[kLogDirectoryChars] = 0;
  return 0;
}

QxResult getOutputType(void* instance, uint32_t* type) {
  *type = static_cast<LogInstance*>(instance)->type;
  return 0;
}

QxResult getOutputParams(void* instance, LogFileParams* params) {
  *params = static_cast<LogInstance*>(instance)->params;
  return 0;
}

// Goes over the source once, so the ampersands it adds are not escaped again. Quotes are replaced
// because the module name lands inside an attribute.
std::string xmlEscaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

// Shared end of outText, logbe_OutText and logbe_OutBinary. A dropped line still answers 0, so
// callers cannot tell it from a written one.
QxResult writeLine(LogInstance* l, const char* module, uint32_t level, const char* text) {
  std::lock_guard<std::mutex> guard(l->lock);
  // Higher numbers are more detailed: at level 1, lines of level 0 and 1 pass and level 2 is
  // dropped.
  if (!l->enabled || level > l->level) return 0;
  std::string line;
  if (l->type == kLogOutputXml) {
    line = "<line module=\"" + xmlEscaped(module) + "\" level=\"" + std::to_string(level) + "\">" +
           xmlEscaped(text) + "</line>\n";
  } else {
    // Module "TTS" at level 2 with text "ready" gives "TTS 2: ready".
    line = std::string(module) + " " + std::to_string(level) + ": " + text + "\n";
  }
  if (l->type == kLogOutputStdout) {
    // The size limit applies to files only, so this branch returns before it.
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  // A full file takes no more lines.
  if (!l->file || l->written + line.size() > l->params.maxBytes) return 0;
  std::fwrite(line.data(), 1, line.size(), l->file);
  std::fflush(l->file);
  // Running total in bytes, newline included, that the size check compares with maxBytes.
  l->written += line.size();
  return 0;
}

QxResult outText(void* instance, const char* module, uint32_t level, uint32_t, const char* format, ...) {
  if (!instance || !module || !format) return 0x84B12006;
  char text[2048];
  va_list args;
  va_start(args, format);
  // Cuts longer text to 2047 characters and a terminator. Formatting happens before writeLine
  // checks the level, so dropped lines cost it too.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return writeLine(static_cast<LogInstance*>(instance), module, level, text);
}

// Entries are matched by position, so their order must follow LoggingInterface. The getters are
// not among them and are reached through the logbe_ functions.
const LoggingInterface kTable = {
    {0, 0},           classOpen, classClose, objOpen,           objClose, disable, enable, {0, 0, 0, 0},
    setEnabledModules, setLevel, setOutput,  0,                 outText,
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t logging_GetInterface(uint32_t version, void** table) {
  // Only version 0 is answered. The table handed out is one shared constant, which callers must
  // not write to.
  if (version != 0 || !table) return 0x84B12001;
  *table = const_cast<LoggingInterface*>(&kTable);
  return 0;
}

#define QOLM_LOGBE extern "C" __attribute__((visibility("default")))
}

// The logbe_ functions forward to the same code as the table, so an instance opened through either
// can be used through the other.
QOLM_LOGBE QxResult logbe_ClassOpen(HeapHandle heap, CritsecClass lockClass, void** cls) {
  return classOpen(heap, lockClass, cls);
}
QOLM_LOGBE QxResult logbe_ClassClose(void* cls) { return classClose(cls); }
QOLM_LOGBE QxResult logbe_ObjOpen(void* cls, const char* name, void** instance) {
  return objOpen(cls, name, instance);
}
QOLM_LOGBE QxResult logbe_ObjClose(void* instance) { return objClose(instance); }
QOLM_LOGBE QxResult logbe_Enable(void* instance) { return enable(instance); }
QOLM_LOGBE QxResult logbe_Disable(void* instance) { return disable(instance); }
QOLM_LOGBE QxResult logbe_SetLevel(void* instance, uint32_t level) { return setLevel(instance, level); }
QOLM_LOGBE QxResult logbe_GetLevel(void* instance, uint32_t* level) { return getLevel(instance, level); }
QOLM_LOGBE QxResult logbe_SetEnabledModules(void* instance, const uint16_t* modules, uint32_t count) {
  return setEnabledModules(instance, modules, count);
}
QOLM_LOGBE QxResult logbe_GetEnabledModules(void* instance, uint16_t* modules, uint32_t* count) {
  return getEnabledModules(instance, modules, count);
}
QOLM_LOGBE QxResult logbe_SetOutput(void* instance, uint32_t type, const LogFileParams* params) {
  return setOutput(instance, type, params);
}
QOLM_LOGBE QxResult logbe_GetOutputType(void* instance, uint32_t* type) { return getOutputType(instance, type); }
QOLM_LOGBE QxResult logbe_GetOutputParams(void* instance, LogFileParams* params) {
  return getOutputParams(instance, params);
}
// The text is taken as it stands, not as a format: percent signs stay, and the 2048-byte buffer of
// outText does not apply.
QOLM_LOGBE QxResult logbe_OutText(void* instance, const char* module, uint32_t level, const char* text) {
  if (!instance || !module || !text) return 0x84B12006;
  return writeLine(static_cast<LogInstance*>(instance), module, level, text);
}
QOLM_LOGBE QxResult logbe_OutBinary(void* instance, const char* module, uint32_t level, const void* data,
                                    uint32_t size) {
  if (!instance || !module) return 0x84B12006;
  std::string hex;
  // Two digits, a space and the terminator.
  char pair[4];
  for (uint32_t i = 0; i < size; ++i) {
    // Bytes 10 and 255 give "0A FF " with the trailing space kept; a size of 0 gives a line with
    // empty text.
    std::snprintf(pair, sizeof pair, "%02X ", static_cast<const uint8_t*>(data)[i]);
    hex += pair;
  }
  return writeLine(static_cast<LogInstance*>(instance), module, level, hex.c_str());
}
