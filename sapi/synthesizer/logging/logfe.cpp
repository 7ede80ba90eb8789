// The logging front end over the broker's "logging" component.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_osspi_ptr.h"
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/logging/logfe.h"

namespace {

constexpr char kComponent[] = "logging";
constexpr uint32_t kDefaultLevel = 1;
constexpr uint32_t kDefaultMaxMegabytes = 10;
constexpr uint32_t kMaxMegabytes = 4095;  // the byte count stays within 32 bits
constexpr char kDefaultDirectory[] = "c:\\temp";
constexpr size_t kLineBytes = 2048;

// Only the top bit marks a failure; other nonzero results are not treated as one.
bool failed(QxResult r) { return (r & 0x80000000u) != 0; }

// The tag "<name><suffix>" of the logging component, or null; the caller
// releases it.
char* tag(LogClass* c, const char* name, const char* suffix) {
  char key[256];
  // "LOG.DIAGNOSTIC" with ".LEVEL" asks for "LOG.DIAGNOSTIC.LEVEL"; a key longer than 255
  // characters is cut.
  std::snprintf(key, sizeof key, "%s%s", name, suffix);
  char* value = nullptr;
  if (brk_TagQuery(c->broker, kComponent, key, &value) != 0) return nullptr;
  return value;
}

// Only the exact text "true" counts; a missing tag or "TRUE" is false.
bool tagIsTrue(LogClass* c, const char* name, const char* suffix) {
  char* value = tag(c, name, suffix);
  const bool yes = value && std::strcmp(value, "true") == 0;
  brk_TagRelease(c->broker, value);
  return yes;
}

// The fallback applies only to a missing tag. One that is present but holds no number gives 0.
uint32_t tagNumber(LogClass* c, const char* name, const char* suffix, uint32_t fallback) {
  char* value = tag(c, name, suffix);
  uint32_t n = fallback;
  if (value) n = uint32_t(std::strtoul(value, nullptr, 10));
  brk_TagRelease(c->broker, value);
  return n;
}

}  // namespace

extern "C" {

// Success can still leave *out null, namely when there is no logging component, so callers have to
// test the pointer as well. Each failure path releases what was opened before it.
QxResult logfe_ClassOpen(HeapHandle heap, CritsecClass lockClass, BrokerObject* broker, LogClass** out) {
  if (osspi_IsGoodWritePtr(out, sizeof *out) != 0) return qx::result(0x84B02007);
  *out = nullptr;
  ResourceHandle resource{};
  QxResult r = rsrc_Open(heap, lockClass, broker, nullptr, &resource);
  if (r != 0) return r;
  auto* c = static_cast<LogClass*>(heap_Calloc(heap, 1, sizeof(LogClass)));
  if (!c) {
    rsrc_Close(resource);
    return qx::result(0x84B0200A);
  }
  c->heap = heap;
  c->resource = resource;
  c->broker = broker;
  void* table = nullptr;
  if (!broker || brk_InterfaceQuery(broker, kComponent, 0, nullptr, &table) != 0 || !table) {
    // No logging component: no class, and no logger will be opened.
    heap_Free(heap, c);
    rsrc_Close(resource);
    return 0;
  }
  c->table = static_cast<const LoggingInterface*>(table);
  c->outText = c->table->OutText;
  r = c->table->ClassOpen(heap, lockClass, &c->loggingClass);
  if (r != 0) {
    brk_InterfaceRelease(broker, table);
    heap_Free(heap, c);
    rsrc_Close(resource);
    return r;
  }
  *out = c;
  return 0;
}

// Loggers must be closed first, because they reach the table and heap through this class. The
// class is closed through the table before that interface is released, and c is freed last because
// its fields are needed until then.
QxResult logfe_ClassClose(LogClass* c) {
  if (!c) return 0;
  const QxResult r = c->table->ClassClose(c->loggingClass);
  brk_InterfaceRelease(c->broker, const_cast<LoggingInterface*>(c->table));
  rsrc_Close(c->resource);
  heap_Free(c->heap, c);
  return r;
}

QxResult logfe_Configure(LogClass* c, void* instance, const char* name) {
  uint16_t modules[kLogModules];
  uint32_t count = 0;
  char suffix[32];
  for (uint32_t i = 0; i < kLogModules; ++i) {
    std::snprintf(suffix, sizeof suffix, ".MODULE.%u", i);
    // Enabled module numbers are packed together: with only 2 and 5 enabled, the list is 2, 5 and
    // the count 2.
    if (tagIsTrue(c, name, suffix)) modules[count++] = uint16_t(i);
  }
  const uint32_t level = tagNumber(c, name, ".LEVEL", kDefaultLevel);
  uint32_t type = kLogOutputStdout;
  LogFileParams params{};
  if (!tagIsTrue(c, name, ".TOSTDOUT")) {
    char* dir = tag(c, name, ".DIR");
    std::snprintf(params.directory, sizeof params.directory, "%s", dir ? dir : kDefaultDirectory);
    brk_TagRelease(c->broker, dir);
    uint32_t megabytes = tagNumber(c, name, ".FILEMAXSIZEMB", kDefaultMaxMegabytes);
    if (megabytes > kMaxMegabytes) megabytes = kMaxMegabytes;
    // Megabytes become bytes: 10 gives 10485760 and the limit of 4095 gives 4293918720, while 4096
    // would wrap to 0.
    params.maxBytes = megabytes << 20;
    type = kLogOutputPlain;
    if (char* mime = tag(c, name, ".FILEMIMETYPE")) {
      // XML needs a type that contains "xml" and not "plain"; one with both stays plain.
      if (std::strstr(mime, "xml") && !std::strstr(mime, "plain")) type = kLogOutputXml;
      brk_TagRelease(c->broker, mime);
    }
  }
  // The first failing step stops the chain, and enabling comes last, so an instance is not
  // switched on half configured.
  QxResult r = c->table->SetLevel(instance, level);
  if (r == 0) r = c->table->SetEnabledModules(instance, modules, count);
  if (r == 0) r = c->table->SetOutput(instance, type, type == kLogOutputStdout ? nullptr : &params);
  if (r == 0) r = c->table->Enable(instance);
  return r;
}

// The tag with the logger's own name decides. Missing, it is an error; with a value other than
// "true" the call succeeds and leaves *out null, which the other functions accept as a logger that
// does nothing.
QxResult logfe_ObjOpen(LogClass* c, const char* name, Logger** out) {
  if (!out) return qx::result(0x84B02006);
  *out = nullptr;
  if (!c) return 0;
  char* wanted = tag(c, name, "");
  if (!wanted) return qx::result(0x84B00003);
  const bool open = std::strcmp(wanted, "true") == 0;
  brk_TagRelease(c->broker, wanted);
  if (!open) return 0;
  void* instance = nullptr;
  if (c->table->ObjOpen(c->loggingClass, name, &instance) != 0) return qx::result(0x84B00003);
  if (logfe_Configure(c, instance, name) != 0) {
    c->table->ObjClose(instance);
    return qx::result(0x84B00003);
  }
  auto* logger = static_cast<Logger*>(heap_Alloc(c->heap, sizeof(Logger)));
  if (!logger) {
    // Configuration has already enabled the instance at this point, so it is disabled before
    // closing, unlike on the path above.
    c->table->Disable(instance);
    c->table->ObjClose(instance);
    return qx::result(0x84B0200A);
  }
  *logger = Logger{instance, c};
  *out = logger;
  return 0;
}

QxResult logfe_ObjClose(Logger* logger) {
  if (!logger) return 0;
  LogClass* c = logger->logClass;
  c->table->Disable(logger->instance);
  const QxResult r = c->table->ObjClose(logger->instance);
  heap_Free(c->heap, logger);
  return r;
}

QxResult logfe_OutText(Logger* logger, const char* module, uint32_t level, uint32_t, const char* format, ...) {
  if (!logger) return 0;
  if (!module) return qx::result(0x84B02006);
  char line[kLineBytes] = {};
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
  }
  // The finished line goes through "%s", so a percent sign in the logged text is not read as a
  // format again. Lines are cut at 2047 characters.
  const QxResult r = logger->logClass->outText(logger->instance, module, level, 0, "%s", line);
  return failed(r) ? r : 0;
}

}  // extern "C"
