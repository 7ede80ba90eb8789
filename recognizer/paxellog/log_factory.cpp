// The logging library "qolmpaxellog" of the CE 5 recognizer library's
// logging factory. LogSapi5Factory_Con makes an outer factory object answer
// the factory interfaces through this library's class: each call is
// forwarded to the inner plain factory and, once StartLog has opened a log,
// noted in it by the method's name. LogSapi5Factory_Des releases what Con
// set up, the inner factory included.
#include <cstring>
#include <mutex>

#include "recognizer/ce5/factory/sapi5_factory.h"
#include "recognizer/paxellog/log_object.h"
#include "runtime/qx_heap.h"

namespace {

constexpr QxResult kNoFactory = 0x85F02008;  // an outer object this library did not set up
constexpr uint32_t kStartLogFailed = 0x85F02100;

// What the library keeps for one outer factory.
struct Binding {
  void* outer;
  Sapi5Factory* inner;
  PaxelLogFile calls;  // the factory's calls, once StartLog named the file
  Binding* next;
};

std::mutex g_lock;
Binding* g_bindings = nullptr;

Binding* find(void* outer) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (Binding* b = g_bindings; b; b = b->next)
    if (b->outer == outer) return b;
  return nullptr;
}

void note(Binding* b, const char* name) { paxellog::writeLine(&b->calls, name); }

// A method's name as a template argument.
template <size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&v)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = v[i];
  }
};

// Forwards method M of one of the factory's tables to the inner factory,
// noting its name in the log.
template <class Table, const Table* Sapi5Factory::*Field, class F>
struct Forward;
template <class Table, const Table* Sapi5Factory::*Field, class R, class... A>
struct Forward<Table, Field, R (*)(void*, A...)> {
  template <R (*Table::*M)(void*, A...), Name N>
  static R call(void* outer, A... a) {
    Binding* b = find(outer);
    if (!b) return R{};
    note(b, N.text);
    Sapi5Factory* inner = b->inner;
    return ((inner->*Field)->*M)(inner, a...);
  }
};

#define FORWARD(Table, field, method) \
  Forward<Table, &Sapi5Factory::field, decltype(Table::method)>::template call<&Table::method, Name(#method)>

QxResult startLog(void* outer, const char16_t* fileName, uint32_t, uint32_t size, void** logObject) {
  if (!logObject) return kStartLogFailed;
  *logObject = nullptr;
  Binding* b = find(outer);
  if (!b) return kNoFactory;
  // The log object is the caller's; the factory notes its calls in the
  // same file through a handle of its own.
  PaxelLog* log = paxellog::openLog(static_cast<HeapObject*>(outer)->heap, fileName, size);
  if (!log) return kStartLogFailed;
  if (!b->calls.file) paxellog::openFile(&b->calls, fileName, size);
  note(b, "StartLog");
  *logObject = &log->logIface;
  return 0;
}

Sapi5FactoryClass g_class;

void initClass() {
  if (g_class.object.instanceSize != 0) return;
  g_class.object.instanceSize = sizeof(Sapi5Factory);
  std::strcpy(g_class.object.name, "LogSapi5Factory");
  Sapi5FactoryPart& f = g_class.factory;
  f.b2n = {offsetof(Sapi5Factory, b2nIface), FORWARD(LexB2NCreateIface, b2nIface, Create)};
  f.results = {offsetof(Sapi5Factory, resultsIface), FORWARD(ResultFactoryIface, resultsIface, CreateResult)};
  f.parsers = {offsetof(Sapi5Factory, parserIface), FORWARD(ParserFactoryIface, parserIface, CreateParser)};
  Sapi5FactoryIface& t = f.create;
  t.offset = offsetof(Sapi5Factory, createIface);
  t.GetLanguageCode = FORWARD(Sapi5FactoryIface, createIface, GetLanguageCode);
  t.GetResultFactory = FORWARD(Sapi5FactoryIface, createIface, GetResultFactory);
  t.CreateAudioSource = FORWARD(Sapi5FactoryIface, createIface, CreateAudioSource);
  t.CreateContextWithResults = FORWARD(Sapi5FactoryIface, createIface, CreateContextWithResults);
  t.CreateContext = FORWARD(Sapi5FactoryIface, createIface, CreateContext);
  t.CreateDictionaryEx = FORWARD(Sapi5FactoryIface, createIface, CreateDictionaryEx);
  t.CreateDictionary = FORWARD(Sapi5FactoryIface, createIface, CreateDictionary);
  t.CreateFrontEnd = FORWARD(Sapi5FactoryIface, createIface, CreateFrontEnd);
  t.CreateFrontEndOnSource = FORWARD(Sapi5FactoryIface, createIface, CreateFrontEndOnSource);
  t.CreateG2P = FORWARD(Sapi5FactoryIface, createIface, CreateG2P);
  t.CreateLexCache = FORWARD(Sapi5FactoryIface, createIface, CreateLexCache);
  t.LoadLexCache = FORWARD(Sapi5FactoryIface, createIface, LoadLexCache);
  t.CreateGrammar = FORWARD(Sapi5FactoryIface, createIface, CreateGrammar);
  t.GetLexicon = FORWARD(Sapi5FactoryIface, createIface, GetLexicon);
  t.StartLog = startLog;
  t.CreateRecognizer = FORWARD(Sapi5FactoryIface, createIface, CreateRecognizer);
  t.GetFrameDuration = FORWARD(Sapi5FactoryIface, createIface, GetFrameDuration);
  t.GetSampleRate = FORWARD(Sapi5FactoryIface, createIface, GetSampleRate);
}

// The class's Term and a heap object's deletion, as the framework does them.
QxResult deleteObject(void* object) {
  const QxResult r = static_cast<HeapObject*>(object)->cls->Term(object);
  if (r != 0) return r;
  heap_Free(static_cast<HeapObject*>(object)->heap, object);
  return 0;
}

}  // namespace

extern "C" {

QxResult LogSapi5Factory_Con(void* outer, void* inner) {
  if (!outer || !inner) return 0x85F02007;
  auto* b = static_cast<Binding*>(heap_Alloc(static_cast<HeapObject*>(outer)->heap, sizeof(Binding)));
  if (!b) return 0x85F0200B;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    initClass();
    *b = {outer, static_cast<Sapi5Factory*>(inner), {nullptr, 0, 0}, g_bindings};
    g_bindings = b;
  }
  auto* s = static_cast<Sapi5Factory*>(outer);
  s->heapObject.cls = &g_class.object;
  s->b2nIface = &g_class.factory.b2n;
  s->resultsIface = &g_class.factory.results;
  s->parserIface = &g_class.factory.parsers;
  s->createIface = &g_class.factory.create;
  return 0;
}

QxResult LogSapi5Factory_Des(void* outer) {
  Binding* b = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (Binding** p = &g_bindings; *p; p = &(*p)->next) {
      if ((*p)->outer == outer) {
        b = *p;
        *p = b->next;
        break;
      }
    }
  }
  if (!b) return kNoFactory;
  const QxResult r = deleteObject(b->inner);
  paxellog::closeFile(&b->calls);
  heap_Free(static_cast<HeapObject*>(outer)->heap, b);
  return r;
}

}  // extern "C"
