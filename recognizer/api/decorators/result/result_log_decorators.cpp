// The result log decorators: call-trace records of the Result calls (and of
// ResGrm's GetString), and the dump of the whole result when logging starts.
#include <cstring>
#include <string>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/result/result_decorator_tables.h"
#include "runtime/qx_heap.h"

namespace {

using apideco::Log;
using apideco::logged;
using resdeco::kResBufPass;
using resdeco::kResGrmPass;
using resdeco::kResultPass;

// Puts call-trace logging around result objects. A logged method hands three closures to logged:
// the fields known on entry, the call passed to the inner object, and the fields known afterwards.
// The ResGrm and ResBuf decorators each own a ResultLogDecorator built over the same inner object
// and route their result interface to it, so result calls are traced there whichever object they
// came through. Starting or stopping a log on an outer object is carried to the owned one, and
// starting also dumps the result's current content.
constexpr const char* kResultHandle = "PResultLogDecorator";
constexpr const char* kResGrmHandle = "PResGrmLogDecorator";

ResultLogDecorator* self(void* object) { return static_cast<ResultLogDecorator*>(object); }

// Calls are named by the outer object of the result they reach.
const void* handleOf(void* object) {
  void* inner = self(object)->inner;
  // With no inner object the record carries a null handle, because the slots can only be read from
  // a real object.
  return inner ? ooc::apiSlots(inner).GetOuter(inner) : nullptr;
}

// The text a string method left in the caller's buffer: no more units
// than the size it reported, and none when that size did not fit the
// buffer (nothing was written then).
void writeText(Log& log, const char* name, const char16_t* text, uint32_t given, const uint32_t* size) {
  // given is the buffer's byte capacity from before the call and *size the byte count reported
  // after it. With given 20 and *size 12, up to 6 units are read; with *size 40 the count becomes
  // 0 and an empty text is logged.
  const uint32_t bytes = size && *size <= given ? *size : 0;
  std::u16string copy;
  // Stops at the first zero unit, so a terminator counted in the size is not copied into the
  // record.
  for (uint32_t i = 0; text && i < bytes / 2 && text[i]; ++i) copy.push_back(text[i]);
  // A null buffer is logged as null, which keeps it distinct from an empty text.
  log.wideField(name, text ? copy.c_str() : nullptr);
}

// A result-information record, field by field (type 20; a null record type 19).
void writeInfo(Log& log, const char* name, const ResultInfo* info) {
  if (!info) {
    log.field(name, kLogNull);
    return;
  }
  uint32_t tag = 0;
  // Copies the tag's bytes into one word in the machine's own byte order, with no demand on the
  // alignment of the field.
  std::memcpy(&tag, info->tag, sizeof tag);
  log.field(name, kLogResultInfo).handle(info->grammar).word(tag).word(info->confidence).word(info->second);
  log.word(info->start).word(info->end).wide(info->ruleId).word(info->itemCount).word(info->itemCount);
  for (uint32_t i = 0; info->items && i < info->itemCount; ++i) {
    const GrmResultItem& item = info->items[i];
    // A null entry array is walked as empty, while the words around it carry entryCount as it
    // stands.
    const uint32_t entries = item.entries ? item.entryCount : 0;
    log.word(item.entryCount);
    for (uint32_t e = 0; e < entries; ++e) {
      const GrmResultEntry& entry = item.entries[e];
      // An entry takes five fields; the third is a fixed null text that holds its place in the
      // layout.
      log.word(entry.value).wide(entry.text).wide(nullptr).word(entry.first).word(entry.second);
    }
    log.word(item.start).word(item.end).word(item.kind).word(item.tag).word(item.entryCount);
  }
}

// The records of a string method (GetWords, GetString): the utterance
// number, the confidence, the text and its size.
template <class Call>
QxResult loggedString(const LogState& state, const char* name, const char* handleName, const void* handle,
                      const char* textName, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size,
                      Call call) {
  // The capacity must be saved before the call, since the call overwrites *size and writeText
  // needs both values to tell whether the text fitted.
  const uint32_t given = size ? *size : 0;
  // The 5 matches the five fields that both closures write; a field added to one needs the same
  // change in the other and in this number. The other logged calls follow the same pattern.
  return logged(
      state, name, 5, false,
      [&](Log& log) {
        // The output arguments are named without values here, because the call has not filled them
        // yet.
        log.handleField(handleName, handle).u32("u32UtteranceNbr", utterance).noValue("pu32ConfLevel");
        log.noValue(textName).noValue("pu32Size");
      },
      call,
      [&](Log& log) {
        // The pointers are followed only in this closure, after the call, so the record shows what
        // the call left in them.
        log.handleField(handleName, handle).u32("u32UtteranceNbr", utterance).u32Ptr("pu32ConfLevel", confidence);
        writeText(log, textName, text, given, size);
        log.u32Ptr("pu32Size", size);
      });
}

QxResult GetType(void* object, uint32_t* type) {
  // Looked up once, so that the entry and exit records name the same object.
  const void* h = handleOf(object);
  return logged(
      self(object)->log, "ResultLogDecorator_GetType", 2, false,
      [&](Log& log) { log.handleField(kResultHandle, h).noValue("pResultType"); },
      [&] { return kResultPass.GetType(object, type); },
      [&](Log& log) {
        log.handleField(kResultHandle, h);
        // The caller's pointer may be null, and it is then recorded as null instead of being read.
        if (type) log.enumeration("pResultType", *type);
        else log.field("pResultType", kLogNull);
      });
}

QxResult GetInfo(void* object, uint32_t utterance, ResultInfo* info) {
  const void* h = handleOf(object);
  return logged(
      self(object)->log, "ResultLogDecorator_GetInfo", 3, false,
      [&](Log& log) { log.handleField(kResultHandle, h).u32("u32UtteranceNbr", utterance).noValue("pResultInfo"); },
      [&] { return kResultPass.GetInfo(object, utterance, info); },
      [&](Log& log) {
        log.handleField(kResultHandle, h).u32("u32UtteranceNbr", utterance);
        writeInfo(log, "pResultInfo", info);
      });
}

QxResult GetWords(void* object, uint32_t utterance, uint32_t* confidence, char16_t* words, uint32_t* size) {
  // Passes the caller's buffer and size through untouched; the inner call works on the same memory
  // the exit record is later read from.
  return loggedString(self(object)->log, "ResultLogDecorator_GetWords", kResultHandle, handleOf(object), "szWords",
                      utterance, confidence, words, size,
                      [&] { return kResultPass.GetWords(object, utterance, confidence, words, size); });
}

// The dump of one utterance: its number, confidence and words.
QxResult dumpUtterance(void* object, uint32_t utterance, Log& log) {
  uint32_t confidence = 0, size = 0;
  // The first call has no buffer and a size of 0 and only learns the byte size needed. It goes
  // through kResultPass rather than GetWords above, so the dump leaves no call records of its own.
  QxResult r = kResultPass.GetWords(object, utterance, &confidence, nullptr, &size);
  if (r != 0) return r;
  std::u16string text;
  // Fewer than 2 bytes cannot hold one char16_t, so nothing is allocated and the utterance is
  // dumped with an empty text.
  if (size >= 2) {
    auto* buffer = static_cast<char16_t*>(heap_Alloc(OOC_GetHeap(), size));
    if (!buffer) return qx::result(apideco::kNoMemory);
    const uint32_t given = size;
    r = kResultPass.GetWords(object, utterance, &confidence, buffer, &size);
    // Copies text only if the second call succeeded and its size still fits the allocation. A size
    // of 12 allows at most 6 units, fewer if a zero unit comes first.
    for (uint32_t i = 0; r == 0 && size <= given && i < size / 2 && buffer[i]; ++i) text.push_back(buffer[i]);
    // Freed before the result is tested, so a failed second call does not leak the buffer.
    heap_Free(OOC_GetHeap(), buffer);
    if (r != 0) return r;
  }
  log.word(kLogObjectDump).word(kLogDumpUtterance).handle(handleOf(object)).word(utterance).word(confidence);
  log.wide(text.c_str());
  return log.result();
}

// Opens the log, then writes the result's type and each utterance in order, so that a trace begins
// with the state later calls act on. A result with no utterances gives the type record alone.
QxResult StartLogging(void* object, const void* target, uint32_t version) {
  ResultLogDecorator* s = self(object);
  QxResult r = apideco::startLogging(&s->log, target, version);
  if (r != 0) return r;
  uint32_t type = 0, count = 0;
  if ((r = kResultPass.GetType(object, &type)) != 0) return r;
  // Built only after startLogging has succeeded, as it writes through the state that call sets up.
  Log log(s->log);
  log.word(kLogObjectDump).word(kLogDumpResult).handle(handleOf(object)).word(type);
  if (apideco::failed(log.result())) return log.result();
  if ((r = kResultPass.GetNbrOfUtterances(object, &count)) != 0) return r;
  for (uint32_t u = 0; u < count; ++u) {
    // The first utterance that answers nonzero ends the dump, and its word becomes the answer.
    if ((r = dumpUtterance(object, u, log)) != 0) return r;
  }
  return log.result();
}

QxResult StopLogging(void* object) {
  ResultLogDecorator* s = self(object);
  QxResult r = 0;
  // The closing record is written only while logging is on, and before stopLogging, which ends the
  // use of this state.
  if (s->log.on) {
    Log log(s->log);
    log.begin("ResultLogDecorator_StopLoggingObject", 1).handleField(kResultHandle, handleOf(object));
    r = log.result();
  }
  // Runs even when the closing record failed; that failure is still what the caller gets.
  apideco::stopLogging(&s->log);
  return r;
}

ResGrmLogDecorator* grmSelf(void* object) { return static_cast<ResGrmLogDecorator*>(object); }

QxResult GetString(void* object, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size) {
  // The handle is this decorator itself, unlike the result calls, which look up the inner result's
  // outer object.
  return loggedString(grmSelf(object)->log, "ResGrmLogDecorator_GetString", kResGrmHandle, object, "szString",
                      utterance, confidence, text, size,
                      [&] { return kResGrmPass.GetString(object, utterance, confidence, text, size); });
}

QxResult ResGrmStartLogging(void* object, const void* target, uint32_t version) {
  ResGrmLogDecorator* s = grmSelf(object);
  const QxResult r = apideco::startLogging(&s->log, target, version);
  if (r != 0) return r;
  // The same target is passed on, but with this library's kLogControlVersion in place of the
  // caller's version, which was already given to the first startLogging.
  return s->owned ? StartLogging(s->owned, target, kLogControlVersion) : apideco::notSupported();
}

QxResult ResGrmStopLogging(void* object) {
  ResGrmLogDecorator* s = grmSelf(object);
  // This object's own log stops first and without a record; the owned object writes the only
  // closing record.
  apideco::stopLogging(&s->log);
  return s->owned ? StopLogging(s->owned) : apideco::notSupported();
}

ResBufLogDecorator* bufSelf(void* object) { return static_cast<ResBufLogDecorator*>(object); }

template <class D>
constexpr ResultIface ownedResult(uintptr_t offset) {
  // Builds a result table whose calls go to the object behind D's ownedResult pointer. The offset
  // leads from the interface field back to the D that holds it.
  return resdeco::resultPass<&D::ownedResult>(offset);
}

// The owned ResultLogDecorator over the inner object.
QxResult makeOwned(void* inner, ResultLogDecorator** owned, void** result) {
  *result = nullptr;
  // The interface is handed out only on success. It points into the owned object, so it must not
  // be used after that object is gone.
  const QxResult r = apideco::makeOwned(owned, ResultLogDecorator_Con, inner);
  if (r == 0) *result = &(*owned)->base.resultIface;
  return r;
}

// Forwards a log-control call to the owned result decorator, so ResBuf start and stop need no code
// of their own here.
template <auto M>
inline constexpr auto ownedLog = apideco::pass<&ResBufLogDecorator::ownedLog, M>;

}  // namespace

extern "C" {

// GetNbrOfUtterances is passed straight through and leaves no record; the other three result
// methods are traced. Each offset must name the field that holds that table's pointer, because
// methods find the object by subtracting it.
constexpr ResultLogDecoratorClass ResultLogDecorator_Class = {
    {{sizeof(ResultLogDecorator), &ResultDecorator_Class.desc, "ResultLogDecorator"},
     ooc::kHeapObjectSlots,
     {kResultPass.GetNbrOfUtterances, GetType, GetInfo, GetWords, offsetof(ResultDecorator, resultIface)}},
    {StartLogging, StopLogging, offsetof(ResultLogDecorator, logIface)}};

// GetString is traced and GetTags passed through. Result calls use the third table and reach the
// owned decorator.
constexpr ResGrmLogDecoratorClass ResGrmLogDecorator_Class = {
    {{sizeof(ResGrmLogDecorator), &ResGrmDecorator_Class.desc, "ResGrmLogDecorator"},
     ooc::heapSlotsWithTerm(ResGrmLogDecorator_Term),
     ooc::decoratorApiSlots(ResGrmLogDecorator_GetInterface),
     {GetString, kResGrmPass.GetTags, offsetof(ResGrmDecorator, resGrmIface)}},
    {ResGrmStartLogging, ResGrmStopLogging, offsetof(ResGrmLogDecorator, logIface)},
    ownedResult<ResGrmLogDecorator>(offsetof(ResGrmLogDecorator, resultIface))};

// The ResBuf methods themselves are passed through without records; tracing here covers only the
// result interface.
constexpr ResBufLogDecoratorClass ResBufLogDecorator_Class = {
    {{sizeof(ResBufLogDecorator), &ResBufDecorator_Class.desc, "ResBufLogDecorator"},
     ooc::heapSlotsWithTerm(ResBufLogDecorator_Term),
     ooc::decoratorApiSlots(ResBufLogDecorator_GetInterface),
     kResBufPass},
    {ownedLog<&LogControlIface::StartLogging>, ownedLog<&LogControlIface::StopLogging>,
     offsetof(ResBufLogDecorator, logIface)},
    ownedResult<ResBufLogDecorator>(offsetof(ResBufLogDecorator, resultIface))};

const ClassDescriptor* ResultLogDecorator_GetClass(void) { return &ResultLogDecorator_Class.base.desc; }
const ClassDescriptor* ResGrmLogDecorator_GetClass(void) { return &ResGrmLogDecorator_Class.base.desc; }
const ClassDescriptor* ResBufLogDecorator_GetClass(void) { return &ResBufLogDecorator_Class.base.desc; }

QxResult ResultLogDecorator_Con(void* object, void* inner) {
  const QxResult r = ResultDecorator_Con(object, inner);
  if (r != 0) return r;
  ResultLogDecorator* s = self(object);
  // Must follow the base constructor, so that this class's tables are the ones left in place.
  resdeco::useClass(&s->base, &ResultLogDecorator_Class.base);
  s->logIface = &ResultLogDecorator_Class.log;
  s->inner = inner;
  // Logging begins switched off, and stays so until StartLogging.
  s->log = LogState{0, nullptr, {0, 0}};
  return 0;
}

QxResult ResGrmLogDecorator_Con(void* object, void* inner) {
  ResGrmLogDecorator* s = grmSelf(object);
  // Cleared before the base constructor can fail, so the owned pointers never hold stray values.
  s->owned = nullptr;
  s->ownedResult = nullptr;
  s->log = LogState{0, nullptr, {0, 0}};
  const QxResult r = ResGrmDecorator_Con(object, inner);
  if (r != 0) return r;
  resdeco::useClass(&s->base, &ResGrmLogDecorator_Class.base);
  s->logIface = &ResGrmLogDecorator_Class.log;
  s->resultIface = &ResGrmLogDecorator_Class.result;
  // The owned decorator wraps inner directly, not this object, so a result call passes through one
  // logging layer.
  return makeOwned(inner, &s->owned, &s->ownedResult);
}

QxResult ResBufLogDecorator_Con(void* object, void* inner) {
  ResBufLogDecorator* s = bufSelf(object);
  s->owned = nullptr;
  s->ownedResult = s->ownedLog = nullptr;
  const QxResult r = ResBufDecorator_Con(object, inner);
  if (r != 0) return r;
  resdeco::useClass(&s->base, &ResBufLogDecorator_Class.base);
  s->logIface = &ResBufLogDecorator_Class.log;
  s->resultIface = &ResBufLogDecorator_Class.result;
  const QxResult made = makeOwned(inner, &s->owned, &s->ownedResult);
  // Set only once the owned object exists, since it points at a field inside it.
  if (made == 0) s->ownedLog = &s->owned->logIface;
  return made;
}

QxResult ResGrmLogDecorator_Term(void* object) {
  return apideco::termWithOwned(object, &grmSelf(object)->owned, 0, Decorator_Term);
}

QxResult ResBufLogDecorator_Term(void* object) {
  return apideco::termWithOwned(object, &bufSelf(object)->owned, 0, Decorator_Term);
}

void* ResGrmLogDecorator_GetInterface(void* object, uint32_t id) {
  switch (id) {
    // Answers the address of the interface field, not the table in it, so that the table's offset
    // can lead back to the object.
    case kLogControlInterfaceId: return &grmSelf(object)->logIface;
    case kResultInterfaceId: return &grmSelf(object)->resultIface;
    default: return ResGrmDecorator_GetInterface(object, id);
  }
}

void* ResBufLogDecorator_GetInterface(void* object, uint32_t id) {
  switch (id) {
    case kLogControlInterfaceId: return &bufSelf(object)->logIface;
    // Calls through this field are forwarded to the owned decorator; ids not listed here are left
    // to the base class.
    case kResultInterfaceId: return &bufSelf(object)->resultIface;
    default: return ResBufDecorator_GetInterface(object, id);
  }
}

}  // extern "C"
