// The log decorators of the decorator-only interfaces. Those of Spa,
// SpellTree and Usw write nothing: each is its pass-through base under its
// own class. AsrSpellEngLogDecorator writes a call trace of six spelling
// engine calls while logging is on, its after-call fields whatever the
// call answered.
#include "recognizer/api/decorators/log/log_call.h"
#include "recognizer/api/decorators/only/only_decorator_tables.h"

namespace {

using apideco::Log;
using apideco::logged;
using onlydeco::kSpellEngPass;

constexpr const char* kSelf = "self";

// Methods receive the decorator itself, not the address of an interface word, so a plain cast is
// enough.
AsrSpellEngLogDecorator* self(void* object) { return static_cast<AsrSpellEngLogDecorator*>(object); }

// Adds the `self` field in front of the fields of both records, so `fields` must count it:
// AddLetters passes 2, for `self` and `pInput`.
template <class In, class Call, class Out>
QxResult spellLogged(void* object, const char* name, uint32_t fields, In in, Call call, Out out) {
  // `true` asks for the after-call fields even when the call failed. With logging off, neither
  // `in` nor `out` runs and the call goes straight through.
  return logged(
      self(object)->log, name, fields, true,
      [&](Log& log) {
        log.handleField(kSelf, object);
        in(log);
      },
      call,
      [&](Log& log) {
        log.handleField(kSelf, object);
        out(log);
      });
}

// Letter input (type 24): the single value 0 for none, else the count and
// per group its count and per letter its value and its character.
void writeLetters(Log& log, const char* name, const SpellLetterInput* input) {
  log.field(name, kLogLetterInput);
  // A missing input writes the same zero word as an input whose count is 0, so the two look alike
  // in the trace.
  if (!input) {
    log.word(0);
    return;
  }
  log.word(input->count);
  // One group of two letters gives, after the field's head, the words 1 and 2 and then six bytes
  // per letter, 20 bytes in all.
  for (uint32_t g = 0; input->groups && g < input->count; ++g) {
    const SpellLetterGroup& group = input->groups[g];
    log.word(group.count);
    for (uint32_t i = 0; group.letters && i < group.count; ++i) {
      const SpellLetter& letter = group.letters[i];
      // `character` is a pointer: only the one unit it points at is recorded, or 0 when it is
      // null.
      log.word(uint32_t(letter.value)).half(letter.character ? uint16_t(*letter.character) : uint16_t(0));
    }
  }
}

// One spelling result (type 25): the single value 0 for none, else its
// fields in their order.
void writeSpellResult(Log& log, const char* name, const SpellResult* result) {
  log.field(name, kLogSpellResult);
  if (!result) {
    log.word(0);
    return;
  }
  // Readers of the trace depend on this order and these widths: after the text come three words, a
  // half, a word and a half, 20 bytes.
  log.wide(result->text).word(result->first).word(result->second).word(result->third);
  log.half(result->fourth).word(result->fifth).half(result->sixth);
}

// The result object is named by its outer object.
const void* outerOf(void* object) { return object ? ooc::apiSlots(object).GetOuter(object) : nullptr; }

QxResult AddRecogResult(void* object, void* result) {
  // The wrapped call uses the pass-through table directly; going through the object's own
  // interface word would enter this method again. `result` is input only, so the record after the
  // call gives its name without a value.
  return spellLogged(
      object, "AsrSpellEngLogDecorator_AddRecogResult", 2,
      [&](Log& log) { log.handleField("pResult", outerOf(result)); },
      [&] { return kSpellEngPass.AddRecogResult(object, result); }, [&](Log& log) { log.noValue("pResult"); });
}

QxResult AddLetters(void* object, const SpellLetterInput* input) {
  return spellLogged(
      object, "AsrSpellEngLogDecorator_AddLetters", 2, [&](Log& log) { writeLetters(log, "pInput", input); },
      [&] { return kSpellEngPass.AddLetters(object, input); }, [&](Log& log) { log.noValue("pInput"); });
}

QxResult GetResult(void* object, uint32_t partial, uint32_t strings, SpellResult** results, uint32_t* count) {
  // Five fields: `self` and the four parameters, in the same order before and after the call.
  return spellLogged(
      object, "AsrSpellEngLogDecorator_GetResult", 5,
      [&](Log& log) {
        // `results` is filled by the call, so there is no value to show yet.
        log.enumeration("bPartial", partial).enumeration("bReturnStrings", strings).noValue("ppSpellResult");
        // Records the number found in `*count` before the call, or a null field when the pointer
        // is null.
        log.u32Ptr("pulNbrOfResults", count);
      },
      [&] { return kSpellEngPass.GetResult(object, partial, strings, results, count); },
      [&](Log& log) {
        log.noValue("bPartial").noValue("bReturnStrings");
        // Only the first element of the returned array is written; with three results, the count
        // field below says 3 but one result is shown. `*results` is read only when both pointers
        // were given.
        writeSpellResult(log, "*ppSpellResult", results && count ? *results : nullptr);
        log.u32Ptr("pulNbrOfResults", count);
      });
}

QxResult FreeResult(void* object, SpellResult* results, uint32_t count) {
  return spellLogged(
      object, "AsrSpellEngLogDecorator_FreeResult", 3,
      [&](Log& log) {
        // The result has to be written before the call, which gives the array back. The record
        // after it therefore names `pSpellResult` without a value and must not read through
        // `results`.
        writeSpellResult(log, "pSpellResult", results);
        log.u32("ulNbrOfResults", count);
      },
      [&] { return kSpellEngPass.FreeResult(object, results, count); },
      [&](Log& log) { log.noValue("pSpellResult").u32("ulNbrOfResults", count); });
}

QxResult Reset(void* object) {
  // The one field is `self`, which spellLogged writes, so both writers are empty.
  return spellLogged(
      object, "AsrSpellEngLogDecorator_Reset", 1, [](Log&) {}, [&] { return kSpellEngPass.Reset(object); },
      [](Log&) {});
}

QxResult SetInitialLetterSeq(void* object, const char16_t* letters) {
  // The letters are recorded in full before the call and only named after it.
  return spellLogged(
      object, "AsrSpellEngLogDecorator_SetInitialLetterSeq", 2,
      [&](Log& log) { log.wideField("szLetterSequence", letters); },
      [&] { return kSpellEngPass.SetInitialLetterSeq(object, letters); },
      [&](Log& log) { log.noValue("szLetterSequence"); });
}

QxResult StartLogging(void* object, const void* target, uint32_t version) {
  // A refused version or a null target comes back as the caller's status. Starting and stopping
  // are not traced themselves.
  return apideco::startLogging(&self(object)->log, target, version);
}

QxResult StopLogging(void* object) {
  // Stopping when logging is already off changes nothing that matters and also answers 0.
  apideco::stopLogging(&self(object)->log);
  return 0;
}

}  // namespace

extern "C" {

// The header's extern declaration gives this constant external linkage, which constexpr alone
// would not. The object adds no fields to SpaDecorator, so the base's size, GetInterface and
// tables serve unchanged.
constexpr SpaDecoratorClass SpaLogDecorator_Class = {
    {sizeof(SpaDecorator), &SpaDecorator_Class.desc, "SpaLogDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(SpaDecorator_GetInterface), onlydeco::kSpaPass, onlydeco::kSpaSinkPass};

constexpr SpellTreeDecoratorClass SpellTreeLogDecorator_Class = {
    {sizeof(SpellTreeDecorator), &SpellTreeDecorator_Class.desc, "SpellTreeLogDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term), ooc::decoratorApiSlots(SpellTreeDecorator_GetInterface),
    onlydeco::kSpellTreePass};

constexpr UswDecoratorClass UswLogDecorator_Class = {
    {sizeof(UswDecorator), &UswDecorator_Class.desc, "UswLogDecorator"}, ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(UswDecorator_GetInterface), onlydeco::kUswPass, onlydeco::kUswSinkPass};

// The size is that of the larger object, with the log-control word and the logging state. Six
// slots are replaced and the others copied from the pass-through table; the order must follow
// SpellEngIface.
constexpr AsrSpellEngLogDecoratorClass AsrSpellEngLogDecorator_Class = {
    {sizeof(AsrSpellEngLogDecorator), &SpellEngDecorator_Class.desc, "AsrSpellEngLogDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(AsrSpellEngLogDecorator_GetInterface),
    {kSpellEngPass.Begin, kSpellEngPass.End, kSpellEngPass.Query, AddRecogResult, AddLetters, GetResult, FreeResult,
     Reset, SetInitialLetterSeq, kSpellEngPass.GetParams, kSpellEngPass.SetParams, kSpellEngPass.SetLetterValues,
     kSpellEngPass.SetLetterValues2, offsetof(SpellEngDecorator, spellEngIface)},
    {StartLogging, StopLogging, offsetof(AsrSpellEngLogDecorator, logIface)}};

const ClassDescriptor* SpaLogDecorator_GetClass(void) { return &SpaLogDecorator_Class.desc; }
const ClassDescriptor* SpellTreeLogDecorator_GetClass(void) { return &SpellTreeLogDecorator_Class.desc; }
const ClassDescriptor* UswLogDecorator_GetClass(void) { return &UswLogDecorator_Class.desc; }
const ClassDescriptor* AsrSpellEngLogDecorator_GetClass(void) { return &AsrSpellEngLogDecorator_Class.desc; }

QxResult SpaLogDecorator_Con(void* object, void* inner) {
  // No state of its own needs setting up, so switching the class after the base constructor is the
  // whole construction.
  return onlydeco::derive<SpaDecorator>(object, inner, SpaDecorator_Con, &SpaLogDecorator_Class);
}
QxResult SpellTreeLogDecorator_Con(void* object, void* inner) {
  return onlydeco::derive<SpellTreeDecorator>(object, inner, SpellTreeDecorator_Con, &SpellTreeLogDecorator_Class);
}
QxResult UswLogDecorator_Con(void* object, void* inner) {
  return onlydeco::derive<UswDecorator>(object, inner, UswDecorator_Con, &UswLogDecorator_Class);
}

QxResult AsrSpellEngLogDecorator_Con(void* object, void* inner) {
  const QxResult r = SpellEngDecorator_Con(object, inner);
  AsrSpellEngLogDecorator* s = self(object);
  // Logging is set to off before the base's status is looked at, so the state is defined even when
  // construction fails.
  s->log = LogState{0, nullptr, {0, 0}};
  if (r != 0) return r;
  // Done by hand instead of through derive, because this class record has its own type and a
  // second interface word, logIface, which the base constructor does not know.
  ooc::setClass(object, &AsrSpellEngLogDecorator_Class);
  s->base.spellEngIface = &AsrSpellEngLogDecorator_Class.spellEng;
  s->logIface = &AsrSpellEngLogDecorator_Class.log;
  return 0;
}

// 22 answers the log target logging was started with (null while off).
void* AsrSpellEngLogDecorator_GetInterface(void* object, uint32_t id) {
  switch (id) {
    case kLogTargetInterfaceId: return const_cast<void*>(self(object)->log.target);
    // The answer is the address of the interface word inside the object, not the table it points
    // at.
    case kLogControlInterfaceId: return &self(object)->logIface;
    default: return SpellEngDecorator_GetInterface(object, id);
  }
}

}  // extern "C"
